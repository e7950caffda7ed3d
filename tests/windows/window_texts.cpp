// Prints the texts of a top-level window's controls, one per line, so that a test outside Wine
// can read what a dialog shows: "<class>\t<text>", and for a list box each item as
// "ListBox item\t<text>". Exits with 1 when no window has the given title.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    std::printf("%s\t%s\n", className, text);
    if (lstrcmpiA(className, "ListBox") == 0) {
        const LRESULT count = SendMessageA(child, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // Another process's list box: its items cross over as wide strings.
            std::wstring item(
                static_cast<std::size_t>(SendMessageW(child, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
            SendMessageW(child, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
            std::printf("ListBox item\t%ls\n", item.c_str());
        }
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_texts <window title>\n");
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) {
        return 1;
    }
    EnumChildWindows(window, PrintChild, 0);
    std::fflush(stdout);
    return 0;
}
