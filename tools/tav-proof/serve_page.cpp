/*
 * Holds the viewer's markup, style and script as constants inside the program, and builds a
 * separate page for errors. The browser loads the HTML, which pulls in /viewer.css and /viewer.js;
 * the script then reads /api/job, fills the ink table and asks /api/view.png for pictures and
 * /api/probe for readings. The three texts are bound together by ids, class names and data
 * attributes, so a name changed in one has to be changed in the others. The error page uses none
 * of them and runs no script. Nothing here changes after it is first built.
 */
#include "serve_page.h"

namespace tavproof {

namespace {

// A skeleton without any job data: the script fills in the job line, the page list and both
// tables. The script is deferred, so it runs after parsing and finds every element by id at once.
// It takes the first tbody of each table, so those must stay although they are empty. A zoom
// button's data-zoom is either fit or a number that the script multiplies the page's pixel size
// by. The page list and the error box start hidden and appear only for a job of several pages and
// for a message. The literal ends at its closing delimiter, which must not occur in the text.
const char* const kHtml = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>tav-proof</title>
<link rel="stylesheet" href="/viewer.css">
<script src="/viewer.js" defer></script>
</head>
<body>
<header>
  <h1>tav-proof</h1>
  <span id="job" class="quiet"></span>
  <span class="group" role="group" aria-label="Zoom">
    <button type="button" id="zoom-fit" data-zoom="fit" class="zoom" aria-pressed="true">Fit</button>
    <button type="button" id="zoom-100" data-zoom="1" class="zoom">100 %</button>
    <button type="button" id="zoom-200" data-zoom="2" class="zoom">200 %</button>
  </span>
  <label id="page-group" class="group" hidden>Page <select id="page"></select></label>
  <span class="group">
    <label title="Marks every pixel whose total ink is above the limit, on a faded proof"><input type="checkbox" id="tac"> Ink limit</label>
    <input type="number" id="tac-limit" min="0" step="5" aria-label="Ink limit in percent"> %
  </span>
  <a id="download" href="#" download="proof.png">Download PNG</a>
  <span id="status" class="quiet" aria-live="polite"></span>
</header>
<div id="error" role="alert" hidden></div>
<main>
  <div id="viewport"><img id="proof" alt="The overprint preview" draggable="false"></div>
  <aside>
    <section>
      <h2>Densitometer</h2>
      <p id="probe-where" class="quiet">Point at the proof.</p>
      <table id="probe">
        <tbody></tbody>
      </table>
    </section>
    <section>
      <h2>Inks</h2>
      <table id="inks">
        <thead><tr><th>Prints</th><th>Ink</th><th>Solidity</th></tr></thead>
        <tbody></tbody>
      </table>
    </section>
  </aside>
</main>
</body>
</html>
)page";

// The hidden rule needs its !important: the page list also has the class group, whose display
// would otherwise win over the browser's own rule and show it for a single-page job. The
// min-height of 0 on main lets it shrink to the window, so that the picture and the side panel
// scroll separately. The classes fit, dragging, pixels, off and over are set by the script as its
// state changes. With fit the picture is centred and overflow is cut off, while pixels keeps hard
// edges once the picture is enlarged beyond the resolution it was separated at.
const char* const kStyle = R"page(
:root { color-scheme: light dark; --line: #8884; --accent: #2a6fdb; }
* { box-sizing: border-box; }
[hidden] { display: none !important; }
html, body { height: 100%; margin: 0; }
body { font: 14px/1.4 system-ui, sans-serif; display: flex; flex-direction: column; }
header { display: flex; flex-wrap: wrap; align-items: center; gap: 0.6em 1.2em; padding: 0.5em 1em;
         border-bottom: 1px solid var(--line); }
h1 { font-size: 1.1em; margin: 0; }
h2 { font-size: 1em; margin: 0.8em 0 0.4em; }
.quiet { opacity: 0.7; }
.group { display: inline-flex; align-items: center; gap: 0.3em; }
button.zoom { padding: 0.2em 0.7em; border: 1px solid var(--line); background: none; color: inherit; border-radius: 4px; }
button.zoom[aria-pressed="true"] { background: var(--accent); color: white; }
#tac-limit { width: 5em; }
#download { margin-left: auto; }
#error { background: #c0302b; color: white; padding: 0.5em 1em; white-space: pre-wrap; }
main { flex: 1; display: flex; min-height: 0; }
#viewport { flex: 1; overflow: auto; background: #777; cursor: grab; position: relative; }
#viewport.dragging { cursor: grabbing; }
#viewport.fit { display: flex; align-items: center; justify-content: center; overflow: hidden; }
#proof { display: block; margin: auto; }
#proof.pixels { image-rendering: pixelated; }
aside { width: 24em; overflow: auto; padding: 0 1em 1em; border-left: 1px solid var(--line); }
table { border-collapse: collapse; width: 100%; }
td, th { padding: 0.15em 0.4em; text-align: left; vertical-align: middle; border-bottom: 1px solid var(--line); }
th { font-weight: 600; }
#probe td:first-child { white-space: nowrap; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
.definition, .source { display: block; font-size: 0.85em; opacity: 0.75; overflow-wrap: anywhere; }
.name { font-weight: 600; overflow-wrap: anywhere; }
td:first-child { width: 3.5em; }
input[type="range"] { width: 6em; vertical-align: middle; }
output { display: inline-block; width: 2.6em; text-align: right; font-variant-numeric: tabular-nums; }
tr.off td.number { opacity: 0.5; }
#probe-tac.over td { color: #d0007a; font-weight: 600; }
)page";

// Views and readings are requested differently. A new view aborts the old one, drops a 409
// silently and checks for an abort after each wait, so a late picture cannot replace a newer one.
// Readings are not aborted: one runs, and only the latest waiting place is kept, so a fast pointer
// skips the pixels between. The query lists the printing inks, but a solidity or limit only where
// it differs from the job's: spot ink 4 moved to 0.5 gives on=0,1,2,3,4&sol=4:0.5. At 200 % a page
// whose maxScale is 1 is stretched instead of separated again.
const char* const kScript = R"page('use strict';
// The viewer's page: it keeps the view (which inks print, spot solidities, the ink-limit
// overlay) and asks the server for every rendering; nothing is computed here.
(function () {
  const state = { job: null, page: 1, scale: 1, on: [], solidity: [], tac: false, limit: 300, zoom: 'fit',
                  image: null, imageQuery: null, rendered: 0, renderMs: null, probe: null };
  window.viewerState = state;  // what the page shows, for whoever drives it
  const $ = (id) => document.getElementById(id);
  let viewAbort = null, viewTimer = null, objectUrl = null;
  let probeBusy = false, probePending = null;
  // This page's name for the server: a newer view of this page supersedes an older one,
  // never one of another page open on the same viewer.
  const clientId = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');

  function showError(message) {
    const box = $('error');
    box.textContent = message;
    box.hidden = !message;
  }

  async function errorText(response) {
    try { const body = await response.json(); if (body && body.error) return body.error; } catch (e) { }
    return 'the viewer answered HTTP ' + response.status;
  }

  function viewQuery() {
    const on = [], sol = [];
    state.job.inks.forEach((ink, i) => {
      if (state.on[i]) on.push(i);
      if (!ink.process && state.solidity[i] !== ink.solidity) sol.push(i + ':' + state.solidity[i]);
    });
    let query = 'on=' + on.join(',');
    if (sol.length) query += '&sol=' + sol.join(',');
    if (state.tac) query += '&tac=1';
    if (state.limit !== state.job.tacLimit) query += '&limit=' + state.limit;
    return query;
  }

  // The page of a PDF job, and the zoom it is separated at: past 100 % a PDF page is
  // separated again at a higher resolution, as far as the server allows.
  function pageQuery() {
    return 'page=' + state.page + (state.scale > 1 ? '&scale=' + state.scale : '');
  }

  function wantedScale() {
    if (state.zoom === 'fit' || !state.job) return 1;
    return Math.max(1, Math.min(Number(state.zoom), state.job.maxScale));
  }

  // A newer view aborts the one in flight; the server stops rendering it too.
  async function render() {
    state.scale = wantedScale();
    const query = viewQuery();
    $('download').href = '/api/download.png?page=' + state.page + '&' + query;
    if (viewAbort) viewAbort.abort();
    const abort = new AbortController();
    viewAbort = abort;
    $('status').textContent = 'rendering…';
    const started = performance.now();
    try {
      const response = await fetch('/api/view.png?' + pageQuery() + '&' + query + '&client=' + clientId,
                                   { signal: abort.signal, cache: 'no-store' });
      if (response.status === 409) return;  // superseded by a newer view
      if (!response.ok) throw new Error(await errorText(response));
      const blob = await response.blob();
      if (abort.signal.aborted) return;
      const url = URL.createObjectURL(blob);
      const img = $('proof');
      img.src = url;
      try { await img.decode(); } catch (e) { throw new Error('the browser cannot show the view'); }
      if (abort.signal.aborted) { URL.revokeObjectURL(url); return; }
      if (objectUrl) URL.revokeObjectURL(objectUrl);
      objectUrl = url;
      state.image = blob;
      state.imageQuery = query;
      state.imageScale = state.scale;
      state.rendered += 1;
      // From the request to the picture decoded and shown.
      state.renderMs = performance.now() - started;
      showError('');
      $('status').textContent = 'rendered in ' + Math.round(state.renderMs) + ' ms';
      applyZoom();
      repeatProbe();
    } catch (error) {
      if (error.name === 'AbortError') return;
      $('status').textContent = '';
      showError(error.message);
    } finally {
      if (viewAbort === abort) viewAbort = null;
    }
  }

  // Sliders send many changes a second; the last one within a short pause counts.
  function renderSoon(delay) {
    clearTimeout(viewTimer);
    viewTimer = setTimeout(render, delay);
  }

  function applyZoom() {
    const img = $('proof'), viewport = $('viewport');
    if (!state.job) return;
    const w = state.job.width, h = state.job.height;
    let scale;
    if (state.zoom === 'fit') {
      scale = Math.min(1, (viewport.clientWidth - 8) / w, (viewport.clientHeight - 8) / h);
      if (!(scale > 0)) scale = 1;
    } else {
      scale = Number(state.zoom);
    }
    img.style.width = (w * scale) + 'px';
    img.style.height = (h * scale) + 'px';
    img.classList.toggle('pixels', scale > (state.imageScale || 1));
    viewport.classList.toggle('fit', state.zoom === 'fit');
    document.querySelectorAll('button.zoom').forEach((button) =>
      button.setAttribute('aria-pressed', String(button.dataset.zoom === state.zoom)));
  }

  function inkRow(ink, i) {
    const row = document.createElement('tr');
    row.dataset.ink = i;
    const toggleCell = document.createElement('td');
    const toggle = document.createElement('input');
    toggle.type = 'checkbox';
    toggle.id = 'ink-' + i;
    toggle.checked = state.on[i];
    toggle.disabled = !ink.definable;
    toggle.addEventListener('change', () => { state.on[i] = toggle.checked; render(); });
    toggleCell.append(toggle);
    const nameCell = document.createElement('td');
    const label = document.createElement('label');
    label.htmlFor = toggle.id;
    label.className = 'name';
    label.textContent = (ink.process ? '' : '@' + (i - 3) + ' ') + ink.spelled;
    nameCell.append(label);
    const definition = document.createElement('span');
    definition.className = 'definition';
    const colour = ink.process ? 'process ink' : (ink.definition || 'no definition: give it with --ink');
    // A process ink's colour comes from the press profile: its file name is enough here.
    const source = ink.process ? ink.source.split('/').pop() : ink.source;
    definition.textContent = source ? colour + ' (' + source + ')' : colour;
    definition.title = ink.source;
    nameCell.append(definition);
    const solidityCell = document.createElement('td');
    if (!ink.process && ink.definable) {
      const slider = document.createElement('input');
      slider.type = 'range';
      slider.min = '0'; slider.max = '1'; slider.step = '0.01';
      slider.value = String(ink.solidity);
      slider.id = 'solidity-' + i;
      slider.setAttribute('aria-label', 'Solidity of ' + ink.name);
      const shown = document.createElement('output');
      shown.textContent = Number(ink.solidity).toFixed(2);
      slider.addEventListener('input', () => {
        state.solidity[i] = Number(slider.value);
        shown.textContent = state.solidity[i].toFixed(2);
        renderSoon(60);
      });
      solidityCell.append(slider, shown);
    }
    if (ink.file && ink.file !== state.job.input) {
      const file = document.createElement('span');
      file.className = 'source';
      file.textContent = ink.file;
      nameCell.append(file);
    }
    row.append(toggleCell, nameCell, solidityCell);
    return row;
  }

  function showProbe(reading) {
    state.probe = reading;
    const body = $('probe').tBodies[0];
    body.replaceChildren();
    const add = (label, value, off) => {
      const row = document.createElement('tr');
      if (off) row.className = 'off';
      const name = document.createElement('td');
      name.textContent = label;
      const number = document.createElement('td');
      number.className = 'number';
      number.textContent = value;
      row.append(name, number);
      body.append(row);
      return row;
    };
    $('probe-where').textContent = 'At x ' + reading.x + ', y ' + reading.y + ' (pixels from the top left' +
      (state.scale > 1 ? ', at ' + state.scale + ' × the resolution)' : ')');
    reading.plates.forEach((plate) => {
      const row = add(state.job.inks[plate.ink].name, plate.percent.toFixed(1) + ' %', !plate.prints);
      row.dataset.ink = plate.ink;
    });
    const tac = add('TAC', reading.tac.toFixed(1) + ' %');
    tac.id = 'probe-tac';
    tac.classList.toggle('over', reading.tac > state.limit);
    if (reading.lab) add('L*a*b*', reading.lab.map((v) => v.toFixed(1)).join('  ')).id = 'probe-lab';
    add(reading.output.length === 1 ? 'Output gray' : 'Output RGB', reading.output.join('  ')).id = 'probe-output';
  }

  // One reading in flight at a time; the pointer's latest place waits for it.
  async function probeAt(x, y) {
    probePending = { x, y };
    if (probeBusy) return;
    probeBusy = true;
    try {
      while (probePending) {
        const { x, y } = probePending;
        probePending = null;
        const response = await fetch('/api/probe?x=' + x + '&y=' + y + '&' + pageQuery() + '&' + viewQuery(),
                                     { cache: 'no-store' });
        if (!response.ok) throw new Error(await errorText(response));
        showProbe(await response.json());
      }
    } catch (error) {
      showError(error.message);
    } finally {
      probeBusy = false;
    }
  }

  function repeatProbe() { if (state.probe) probeAt(state.probe.x, state.probe.y); }

  // The pixel of the picture shown (at its zoom) under the pointer.
  function pointerPixel(event) {
    const img = $('proof');
    const box = img.getBoundingClientRect();
    const width = img.naturalWidth, height = img.naturalHeight;
    const x = Math.floor((event.clientX - box.left) * width / box.width);
    const y = Math.floor((event.clientY - box.top) * height / box.height);
    if (!(x >= 0 && y >= 0 && x < width && y < height)) return null;
    return { x, y };
  }

  function wirePointer() {
    const viewport = $('viewport'), img = $('proof');
    let drag = null;
    viewport.addEventListener('pointerdown', (event) => {
      drag = { x: event.clientX, y: event.clientY, left: viewport.scrollLeft, top: viewport.scrollTop };
      viewport.classList.add('dragging');
    });
    window.addEventListener('pointerup', () => { drag = null; viewport.classList.remove('dragging'); });
    viewport.addEventListener('pointermove', (event) => {
      if (drag) {
        viewport.scrollLeft = drag.left - (event.clientX - drag.x);
        viewport.scrollTop = drag.top - (event.clientY - drag.y);
      }
      if (event.target !== img || !state.job) return;
      const pixel = pointerPixel(event);
      if (pixel) probeAt(pixel.x, pixel.y);
    });
  }

  async function loadPage(number) {
    const response = await fetch('/api/job' + (number ? '?page=' + number : ''), { cache: 'no-store' });
    if (!response.ok) throw new Error(await errorText(response));
    const job = await response.json();
    state.job = job;
    state.page = job.page;
    state.probe = null;
    document.title = 'tav-proof: ' + job.input + (job.pages > 1 ? ', page ' + job.page : '');
    $('job').textContent = job.input + (job.pages > 1 ? ', page ' + job.page : '') + ' — ' + job.width + ' × ' +
      job.height + ' px, ' + job.output;
    state.on = job.inks.map((ink) => ink.on);
    state.solidity = job.inks.map((ink) => ink.solidity);
    const body = $('inks').tBodies[0];
    body.replaceChildren();
    job.inks.forEach((ink, i) => body.append(inkRow(ink, i)));
    $('probe').tBodies[0].replaceChildren();
    $('probe-where').textContent = 'Point at the proof.';
  }

  async function start() {
    try {
      await loadPage(0);
    } catch (error) {
      showError('Cannot load the job: ' + error.message);
      return;
    }
    const job = state.job;
    state.limit = job.tacLimit;
    if (job.pages > 1) {
      const select = $('page');
      for (let p = 1; p <= job.pages; ++p) select.append(new Option(String(p), String(p), false, p === job.page));
      $('page-group').hidden = false;
      select.addEventListener('change', async () => {
        try {
          $('status').textContent = 'separating page ' + select.value + '…';
          await loadPage(select.value);
          render();
        } catch (error) {
          $('status').textContent = '';
          showError(error.message);
        }
      });
    }
    const limit = $('tac-limit');
    limit.value = String(job.tacLimit);
    limit.max = String(job.maxTacLimit);
    $('tac').addEventListener('change', () => { state.tac = $('tac').checked; render(); });
    limit.addEventListener('change', () => {
      const value = Number(limit.value);
      if (!(value >= 0 && value <= state.job.maxTacLimit)) {
        showError('The ink limit runs from 0 to ' + state.job.maxTacLimit + ' %.');
        return;
      }
      state.limit = value;
      if (state.tac) render();
    });
    document.querySelectorAll('button.zoom').forEach((button) =>
      button.addEventListener('click', () => {
        state.zoom = button.dataset.zoom;
        applyZoom();
        if (wantedScale() !== state.scale) render();
      }));
    window.addEventListener('resize', applyZoom);
    wirePointer();
    render();
  }

  start();
})();
)page";

// Replaces the five characters that have a meaning in HTML with references, so that a text shows
// as written instead of being read as tags. For example a<b & c becomes a&lt;b &amp; c. An empty
// text stays empty.
std::string Escaped(const std::string& text) {
    std::string html;
    // Works on bytes, which is enough for UTF-8: all bytes of a multi-byte character are 0x80 or
    // above and so match none of the cases.
    for (const char c : text) {
        switch (c) {
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            // The input is read once and the result goes to a second string, so the ampersands
            // written by the other cases are not escaped again. Replacing in place, one character
            // after another, would need this one to come first.
            case '&': html += "&amp;"; break;
            // Quotes do no harm between tags, where ErrorPageHtml puts the text. Escaping them as
            // well lets the result stand inside a quoted attribute too.
            case '"': html += "&quot;"; break;
            // The numeric form is understood by every HTML version, while the named one for the
            // apostrophe came only with later ones.
            case '\'': html += "&#39;"; break;
            // Everything else passes unchanged, line breaks included, which a browser shows as a
            // space in an ordinary paragraph.
            default: html += c;
        }
    }
    return html;
}

}  // namespace

// The same text serves every job and every request. Job data reaches the browser as JSON, and the
// script sets it as text content, so no file or ink name is ever pasted into this markup.
const std::string& ViewerHtml() {
    // Built at the first call. C++ lets one thread initialise a local static while others wait, so
    // simultaneous first requests get the same finished string, and the reference stays valid
    // until the program exits.
    static const std::string html = kHtml;
    return html;
}

// The script takes its starting values, such as the ink limit and the solidities, from /api/job
// and not from text inserted here. A new setting for the page therefore belongs in
// DescriptionJson, next to the code in the script that reads it.
const std::string& ViewerScript() {
    static const std::string script = kScript;
    return script;
}

// Kept apart from the HTML because the page links it by its own path. A caller must not hold on to
// it past the end of the program, as with the other two strings.
const std::string& ViewerStyle() {
    static const std::string style = kStyle;
    return style;
}

// A complete page for a browser that gets an error instead of the viewer. Its style is inline and
// it links nothing, so it shows without any further request. The caller passes plain text: markup
// in the message would appear literally, since it is escaped here and must not be escaped
// beforehand.
std::string ErrorPageHtml(const std::string& message) {
    // The character set is declared ahead of any text, so that a message with names in UTF-8 is
    // decoded properly even if the answer's header does not say so.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>tav-proof</title></head>\n"
           "<body style=\"font: 15px system-ui, sans-serif; margin: 2em\"><h1>tav-proof</h1>\n<p>" +
           Escaped(message) + "</p></body></html>\n";
}

}  // namespace tavproof
