#include "com_ports_dlg.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QString>

#include "comms_ports.h"
#include "dialog_units.h"
#include "panel_texts.h"

CComPortsDlg::CComPortsDlg(QWidget* parent)
    : QDialog(parent),
      m_comPort(0),
      m_okButton(new QPushButton(tr("OK"), this)),
      m_cancelButton(new QPushButton(tr("Cancel"), this)),
      m_portList(this) {
    setWindowTitle(QString::fromLatin1(kComPortsCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const DialogUnits units(font());
    setFixedSize(units.ToPixels(151, 95));
    m_okButton->setGeometry(units.ToPixels(94, 7, 50, 14));
    m_cancelButton->setGeometry(units.ToPixels(94, 24, 50, 14));
    m_portList.setGeometry(units.ToPixels(7, 7, 81, 82));

    m_okButton->setDefault(true);
    m_portList.setSelectionMode(QAbstractItemView::SingleSelection);
    m_portList.setSortingEnabled(false);
    m_portList.setUniformItemSizes(true);
    // A list box's scroll bar shows only when the ports do not fit.
    m_portList.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_portList.installEventFilter(this);
    // Template order is tab order: OK, Cancel, list.
    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, &m_portList);

    connect(m_okButton, &QPushButton::clicked, this, &CComPortsDlg::OnOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CComPortsDlg::~CComPortsDlg() {
    // The list outlives this part of the object; its last events must not come back here.
    m_portList.removeEventFilter(this);
}

void CComPortsDlg::showEvent(QShowEvent* event) {
    // A window restored by the window system keeps its list; only a new showing probes again.
    if (!event->spontaneous()) {
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool CComPortsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_portList && event->type() == QEvent::KeyPress &&
        m_portList.selectedItems().isEmpty() && m_portList.currentItem() != nullptr) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The list's focus item starts out unselected, and a move that cannot leave
                // it (a single port) would select nothing: a moving key selects it first.
                m_portList.currentItem()->setSelected(true);
                break;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CComPortsDlg::OnInitDialog() {
    m_portList.clear();

    int selection = -1;
    for (const CommPortDetails& port : ListCommPortDetails()) {
        const QString text =
            QString::fromStdString(PortItemText(port.number, port.device, PortAdapterText(port)));
        auto* item = new QListWidgetItem(text, &m_portList);
        item->setData(Qt::UserRole, port.number);
        item->setToolTip(QString::fromStdString(port.device));
        if (port.number == m_comPort) {
            selection = m_portList.row(item);
        }
    }
    m_portList.setCurrentRow(selection);

    m_okButton->setFocus();
    return true;
}

void CComPortsDlg::OnOK() {
    const QList<QListWidgetItem*> selected = m_portList.selectedItems();
    if (selected.isEmpty()) {
        if (m_portList.count() > 0) {
            QMessageBox::warning(this, QString::fromLatin1(kNoPortChosenCaption),
                                 QString::fromLatin1(kNoPortChosenText));
            return;
        }
        // Nothing to choose from: the current port stays.
        accept();
        return;
    }
    m_comPort = selected.front()->data(Qt::UserRole).toInt();
    accept();
}
