#pragma once
// Deals with the modal windows that a call under test opens and waits in: records each one and
// hands it to an action, which by default closes it.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class ModalWatcher : public QObject {
public:
    struct Seen {
        QString className;
        QString title;
        QString text;             // message boxes only
        QString informativeText;  // message boxes only
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;  // message boxes only
    };
    // Called once for each modal window, inside its event loop; must end or close it.
    using Action = std::function<void(QWidget*)>;

    explicit ModalWatcher(Action action = Close);

    const std::vector<Seen>& seen() const { return m_seen; }

    // Ends a dialog with Rejected.
    static void Close(QWidget* modal);

private:
    void Poll();

    Action m_action;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    std::vector<Seen> m_seen;
};
