#pragma once
// The panel's face: the last commanded motion state in a grey strip, the robot's picture and the
// key legend, repainted in full on every paint.

#include <QFrame>
#include <QImage>
#include <QString>

#include "qt_resource_paths.h"

class QPaintEvent;

class CStatusView : public QFrame {
    Q_OBJECT

public:
    // Loads the picture once; a picture that cannot be loaded leaves its area white.
    explicit CStatusView(QWidget* parent = nullptr,
                         const QString& picturePath = QString::fromLatin1(kRobotPicturePath));
    ~CStatusView() override;

    // Stores the state and schedules a repaint without erasing, even when it is unchanged.
    void SetMotionState(int state);
    int GetMotionState() const { return m_motionState; }

    // While the link is not healthy, stripText takes the motion state's place; empty gives the
    // strip back to it. linkLine names the port and the link's state at the foot of the body.
    void SetLinkStatus(const QString& stripText, const QString& linkLine);
    QString StripText() const;
    QString LinkLine() const { return m_linkLine; }

    // The strip's text for a state; empty for anything but the five states.
    static QString StateText(int state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnPaint();

    int m_motionState;
    QString m_stripText;
    QString m_linkLine;
    QImage m_robotBitmap;
};
