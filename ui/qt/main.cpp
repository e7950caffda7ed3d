#include "panel_app.h"

int main(int argc, char** argv) {
    CPanelApp app(argc, argv);
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
