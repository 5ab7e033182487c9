/*
 * Lays the chart's words over the output picture one band at a time and passes the result on.
 * Consume draws the texts that touch the band into a coverage mask with Pango and Cairo, blends a
 * dark gray into a copy of the output pixels through that mask, and hands the copy to the next
 * sinks with the ink band unchanged. The fonts are made once with the sink and used for each band;
 * the mask and pixel buffers are refilled by each call, so calls on one sink must not overlap.
 */
#include "chart_labels.h"

#include <cairo.h>
#include <pango/pangofc-fontmap.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <new>

#include "tool_error.h"

namespace tavproof {

namespace {

// Pixel sizes: 12 px words stay readable on screen at 100 %.
constexpr int kLabelPixels = 12;
constexpr int kHeadingPixels = 13;
constexpr int kTitlePixels = 17;

struct SurfaceCloser {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoCloser {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct LayoutCloser {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontCloser {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using FontHandle = std::unique_ptr<PangoFontDescription, FontCloser>;

// An absolute size is in Pango units per pixel and ignores the screen resolution: a 12 px label is
// set as 12 * 1024 = 12288. The words therefore keep the pixel size the layout's boxes are
// measured in.
FontHandle Font(const ChartText::Style style) {
    FontHandle font(pango_font_description_from_string("DejaVu Sans"));
    if (!font) throw std::bad_alloc();
    const int pixels = style == ChartText::Style::Title     ? kTitlePixels
                       : style == ChartText::Style::Heading ? kHeadingPixels
                                                            : kLabelPixels;
    pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
    if (style != ChartText::Style::Label) pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
    return font;
}

// Draws one text as a single line clipped to its box. The save and restore pair keeps the clip
// from leaking into the next text, which would otherwise be cut to the overlap of both boxes.
void DrawText(cairo_t* cairo, PangoContext* context, const ChartText& text, const PangoFontDescription* font) {
    cairo_save(cairo);
    cairo_rectangle(cairo, text.left, text.top, text.width, text.height);
    cairo_clip(cairo);
    pango_cairo_update_context(cairo, context);
    std::unique_ptr<PangoLayout, LayoutCloser> layout(pango_layout_new(context));
    if (!layout) throw std::bad_alloc();
    pango_layout_set_font_description(layout.get(), font);
    // The width gives both the ellipsis and the alignment their meaning: without it Pango would
    // neither shorten a long name nor have a box to centre or right-align in.
    pango_layout_set_width(layout.get(), int(text.width) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_alignment(layout.get(), text.align == ChartText::Align::Right    ? PANGO_ALIGN_RIGHT
                                             : text.align == ChartText::Align::Centre ? PANGO_ALIGN_CENTER
                                                                                      : PANGO_ALIGN_LEFT);
    // Ink names may hold any bytes; Pango takes only UTF-8.
    const char* invalid = nullptr;
    std::string shown = text.text;
    if (!g_utf8_validate(shown.data(), gssize(shown.size()), &invalid)) {
        gchar* fixed = g_utf8_make_valid(shown.data(), gssize(shown.size()));
        shown = fixed;
        g_free(fixed);
    }
    pango_layout_set_text(layout.get(), shown.data(), int(shown.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    // Centres the line vertically: 15 px of text in a 20 px box starts 2.5 px down. Text taller
    // than its box gives a negative offset, so the maximum below pins it to the box's top and the
    // clip cuts the bottom.
    const double top = text.top + (double(text.height) - height) / 2;
    cairo_move_to(cairo, text.left, std::max<double>(text.top, top));
    pango_cairo_show_layout(cairo, layout.get());
    cairo_restore(cairo);
}

}  // namespace

// A font map of the sink's own rather than Pango's default one, which is made per thread and
// lives until the process ends: this one, and the fonts it made, go with the sink.
struct ChartLabelSink::Fonts {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    FontHandle styles[3];

    Fonts() {
        map = pango_cairo_font_map_new();
        if (map) context = pango_font_map_create_context(map);
        if (!context) throw RunError("Pango: cannot start the chart's fonts");
        // Consume indexes this array with the Style value, so the order here must match the enum:
        // Title, Heading, Label.
        styles[0] = Font(ChartText::Style::Title);
        styles[1] = Font(ChartText::Style::Heading);
        styles[2] = Font(ChartText::Style::Label);
    }
    ~Fonts() {
        for (FontHandle& style : styles) style.reset();
        if (context) g_object_unref(context);
        if (map) {
            // The fonts the map made refer back to it: the shutdown breaks those cycles.
            pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map));
            g_object_unref(map);
        }
    }
};

// The layout is kept by reference and the next sinks as plain pointers, so all of them must
// outlive this sink.
ChartLabelSink::ChartLabelSink(const ChartLayout& layout, std::vector<BandSink*> next)
    : layout_(layout), fonts_(std::make_unique<Fonts>()), next_(std::move(next)) {}

// Defined here because Fonts is a complete type only in this file, and unique_ptr needs that to
// delete it.
ChartLabelSink::~ChartLabelSink() = default;

void ChartLabelSink::Consume(const InkBand& inks, const OutputBand& output) {
    // The words' coverage of the band, drawn into an alpha-only surface.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(output.width));
    // Assigning zeros, rather than resizing, wipes the previous band's words from the reused
    // buffer.
    coverage_.assign(size_t(stride) * output.rows, 0);
    std::unique_ptr<cairo_surface_t, SurfaceCloser> surface(cairo_image_surface_create_for_data(
        coverage_.data(), CAIRO_FORMAT_A8, int(output.width), int(output.rows), stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw RunError("Cairo: cannot draw the chart's words");
    std::unique_ptr<cairo_t, CairoCloser> cairo(cairo_create(surface.get()));
    // Texts are placed in whole-chart coordinates. With a band starting at row 100, a text at row
    // 130 lands on row 30 of the surface, and one that crosses a band edge is drawn in part by
    // each band.
    cairo_translate(cairo.get(), 0, -double(output.firstRow));
    cairo_set_source_rgba(cairo.get(), 0, 0, 0, 1);
    for (const ChartText& text : layout_.texts) {
        // Both ranges exclude their end: for rows 100 to 149, a text starting at 150 or ending at
        // 100 is skipped.
        if (text.top >= output.firstRow + output.rows || text.top + text.height <= output.firstRow) continue;
        DrawText(cairo.get(), fonts_->context, text, fonts_->styles[int(text.style)].get());
    }
    // The context holds a reference to the surface, so it goes first; releasing both finishes the
    // drawing before the mask is read.
    cairo.reset();
    surface.reset();

    const size_t rowBytes = size_t(output.width) * output.channels;
    pixels_.resize(rowBytes * output.rows);
    for (uint32_t row = 0; row < output.rows; ++row) {
        const uint8_t* in = output.pixels + size_t(row) * output.rowBytes;
        const uint8_t* alpha = coverage_.data() + size_t(row) * stride;
        uint8_t* out = pixels_.data() + size_t(row) * rowBytes;
        for (uint32_t x = 0; x < output.width; ++x) {
            const uint32_t a = alpha[x];
            // Blends with rounding: coverage 0 leaves the value as it was, 255 gives 26 (0x1a),
            // and 128 over white gives (255 * 127 + 26 * 128 + 127) / 255 = 140.
            for (uint32_t c = 0; c < output.channels; ++c, ++in, ++out)
                *out = uint8_t((*in * (255 - a) + kChartTextLevel * a + 127) / 255);
        }
    }
    // The new band has tightly packed rows, whatever the input's row size, and points into
    // pixels_, which the next Consume overwrites.
    const OutputBand labelled{output.width, output.firstRow, output.rows, output.channels, pixels_.data(), rowBytes};
    for (BandSink* sink : next_) sink->Consume(inks, labelled);
}

void ChartLabelSink::Finish() {
    for (BandSink* sink : next_) sink->Finish();
}

}  // namespace tavproof
