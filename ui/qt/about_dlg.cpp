/*
 * Builds the About box in its constructor from positions in dialog units, which are converted to
 * pixels through the dialog's own font. Every label and the button have the dialog as parent, so
 * Qt deletes them with it.
 */
#include "about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "dialog_units.h"
#include "about_identity.h"
#include "panel_resources.h"
#include "qt_resource_paths.h"

namespace {

struct TextLine {
    const char* text;
    int left, top, width, height;  // dialog units
};

constexpr TextLine kLines[] = {
    {kProductLine, 40, 10, 126, 8},
    {kVersionLine, 40, 25, 119, 8},
    {kDateLine, 40, 40, 119, 8},
    {kCopyrightLine, 40, 55, 171, 8},
};

constexpr int kIconPixels = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    InitPanelResources();
    setWindowTitle(QString::fromLatin1(kAboutCaption));
    // CustomizeWindowHint turns off the default title bar hints, so the wanted ones are listed one
    // by one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const DialogUnits units(font());
    setFixedSize(units.ToPixels(235, 82));

    QIcon icon;
    // Both sizes go into one icon, which lets pixmap() below choose the image for the requested
    // size.
    icon.addFile(QString::fromLatin1(kIcon16Path));
    icon.addFile(QString::fromLatin1(kIcon32Path));
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
    // An icon control takes the icon's own size at the template's position.
    iconLabel->setGeometry(
        QRect(units.ToPixels(11, 17, 0, 0).topLeft(), QSize(kIconPixels, kIconPixels)));

    for (const TextLine& line : kLines) {
        auto* label = new QLabel(QString::fromLatin1(line.text), this);
        // Shown as written: no markup, no mnemonics.
        label->setTextFormat(Qt::PlainText);
        QRect rect = units.ToPixels(line.left, line.top, line.width, line.height);
        // A line too long for its field wraps below rather than being cut off.
        if (label->fontMetrics().horizontalAdvance(label->text()) > rect.width()) {
            // Wrapping must be on before heightForWidth is asked, since a label without it has no
            // height that depends on width. The template height stays the minimum.
            label->setWordWrap(true);
            rect.setHeight(qMax(rect.height(), label->heightForWidth(rect.width())));
        }
        label->setGeometry(rect);
    }

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setGeometry(units.ToPixels(178, 7, 50, 14));
    // Enter presses the default button, and accept closes the dialog.
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
