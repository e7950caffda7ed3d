/*
 * Polls for the application's active modal widget every 5 ms, stores a snapshot of each newly
 * found one, then hands it to the action from the timer's slot.
 */
#include "modal_watcher.h"

#include <QApplication>
#include <QDialog>

ModalWatcher::ModalWatcher(Action action) : m_action(std::move(action)) {
    // The timer fires inside the modal window's own event loop.
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    m_timer.start(5);
}

void ModalWatcher::Close(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->done(QDialog::Rejected);
    } else {
        modal->close();
    }
}

void ModalWatcher::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == m_current || !modal->isVisible()) {
        return;
    }
    // Remembered so that later ticks skip a window the action left open; the QPointer turns null
    // once that window is destroyed.
    m_current = modal;
    Seen seen;
    seen.className = QString::fromLatin1(modal->metaObject()->className());
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
    }
    m_seen.push_back(seen);
    m_action(modal);
}
