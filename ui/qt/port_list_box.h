#pragma once
// The port dialog's list: a single-selection list box, where a chosen port can be replaced by
// another but never unchosen (Ctrl+click and Ctrl+Space would deselect in a plain list view).

#include <QListWidget>

class CPortListBox : public QListWidget {
    Q_OBJECT

public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;
};
