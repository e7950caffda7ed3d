/*
 * Turns any base-class answer that would unselect or toggle a row into no change; plain selection
 * passes through as it came.
 */
#include "port_list_box.h"

QItemSelectionModel::SelectionFlags CPortListBox::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::NoUpdate;
    }
    return command;
}
