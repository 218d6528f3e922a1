// The FLTK peer of the tool's start under X: a plain FLTK program (no module of ours) that shows
// a window of the tool's browser window's size holding one browser of 1,000 lines, placed where
// the tool's list stands, each line its three columns as the tool's rows show them (title, file,
// updated). It runs FLTK's event loop until its window is closed or SIGTERM ends it.
//     qelmap_fltk_browser X Y W H
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLines = 1000;
// The tool's list in its window, and the widths of its title and file columns.
constexpr int kListX = 16, kListY = 36, kListWide = 528, kListTall = 322;
const int s_rgnColumnWidths[] = {260, 140, 0};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s X Y W H\n", argv[0]);
        return 2;
    }
    Fl_Double_Window window(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]),
                            "fltk browser");
    Fl_Browser browser(kListX, kListY, kListWide, kListTall);
    browser.column_widths(s_rgnColumnWidths);
    browser.column_char('\t');
    for (int i = 0; i < kLines; ++i) {
        char szLine[96];
        snprintf(szLine, sizeof(szLine), "Level number %d\tmymaps/level.bsp\t12/17/2026", i);
        browser.add(szLine);
    }
    window.end();
    window.border(0);
    window.show();
    return Fl::run();
}
