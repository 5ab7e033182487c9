// What LeakSanitizer is not to report in sanitizer builds of the tool (and of the tests that
// draw the chart's words in their own process). Fontconfig (2.14)
// loses two small blocks while it parses its configuration, once a process, when Pango
// first asks it for fonts; they are its own and nothing the tool can give back. The list of
// suppressions used stays unprinted, so that the tool's stderr is what the tests expect.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
