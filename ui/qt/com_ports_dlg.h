#pragma once
// "COM Ports": lists the ports present and lets the user pick the one the robot is on.

#include <QDialog>

#include "port_list_box.h"

class QPushButton;
class QShowEvent;

class CComPortsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CComPortsDlg(QWidget* parent = nullptr);
    ~CComPortsDlg() override;

    // In: the port shown selected. Out, after the dialog was accepted: the port chosen.
    int m_comPort;

    // Probes the ports and fills the list; runs each time the dialog is shown.
    bool OnInitDialog();

public slots:
    // OK and Enter: accepts the selected port, or warns when ports are listed but none is chosen.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    CPortListBox m_portList;
};
