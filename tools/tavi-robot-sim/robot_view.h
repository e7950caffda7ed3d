#pragma once
// The floor seen from above: a grid, the robot's trail and the robot itself.

#include <QWidget>

class SimSession;

class RobotView : public QWidget {
    Q_OBJECT
public:
    explicit RobotView(const SimSession& session, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {520, 520}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SimSession& m_session;
};
