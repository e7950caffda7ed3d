/*
 * Paints the floor in metres and leaves the conversion to pixels to the painter's transform, which
 * keeps the robot in the centre while grid and trail move past it. Pose and trail are read from
 * the session at each paint, so the session must outlive the view. The transform is moved into the
 * robot's own frame for the last part, where the body sits at the origin and faces +x.
 */
#include "robot_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "drive_model.h"
#include "sim_session.h"

namespace {

constexpr double kPixelsPerMetre = 200.0;
// At 200 pixels per metre a grid square is 50 pixels wide.
constexpr double kGridMetres = 0.25;

}  // namespace

RobotView::RobotView(const SimSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setMinimumSize(320, 320);
    // Qt then skips clearing the background, so paintEvent has to cover the whole widget, which
    // its fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RobotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0xF4, 0xF1, 0xEA));

    const Pose& pose = m_session.pose();
    // The view follows the robot; world y points up, screen y down.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(kPixelsPerMetre, -kPixelsPerMetre);
    // The last transform acts first on a point: the pose goes to the origin, is then scaled and
    // flipped, and ends up in the centre.
    painter.translate(-pose.x, -pose.y);

    // Half the visible width in metres and one grid square more, so the lines reach past the edge:
    // 520 pixels give 1.3 + 0.25 = 1.55.
    const double halfW = width() / 2.0 / kPixelsPerMetre + kGridMetres;
    const double halfH = height() / 2.0 / kPixelsPerMetre + kGridMetres;
    QPen gridPen(QColor(0xD8, 0xD3, 0xC8));
    // A cosmetic pen is measured in pixels; otherwise the scale would make a width of 1 cover 200
    // pixels.
    gridPen.setCosmetic(true);
    painter.setPen(gridPen);
    // Starting on a multiple of the spacing ties the lines to the floor, not to the robot. With
    // pose.x 0.4 and halfW 1.55, -1.15 is rounded down to -1.25.
    for (double gx = std::floor((pose.x - halfW) / kGridMetres) * kGridMetres; gx < pose.x + halfW;
         gx += kGridMetres) {
        painter.drawLine(QPointF(gx, pose.y - halfH), QPointF(gx, pose.y + halfH));
    }
    for (double gy = std::floor((pose.y - halfH) / kGridMetres) * kGridMetres; gy < pose.y + halfH;
         gy += kGridMetres) {
        painter.drawLine(QPointF(pose.x - halfW, gy), QPointF(pose.x + halfW, gy));
    }

    const auto& trail = m_session.trail();
    if (trail.size() > 1) {
        QPainterPath path(QPointF(trail.front().x, trail.front().y));
        for (const TrailPoint& p : trail) {
            path.lineTo(p.x, p.y);
        }
        QPen trailPen(QColor(0x2E, 0x86, 0xC1), 2.0);
        trailPen.setCosmetic(true);
        painter.setPen(trailPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    // The robot: a round body, two wheels and a nose that shows the heading.
    painter.translate(pose.x, pose.y);
    // The flipped y axis turns Qt's clockwise rotation around, so a positive heading turns the
    // robot counter-clockwise on screen.
    painter.rotate(pose.heading * 180.0 / std::numbers::pi);
    // This is 0.095 m, enough for the wheels, centred 0.075 m from the middle, to lie within the
    // body.
    const double radius = DriveModel::kWheelBase / 2.0 + 0.02;
    QPen outline(QColor(0x33, 0x33, 0x33), 1.5);
    outline.setCosmetic(true);
    painter.setPen(outline);
    painter.setBrush(QColor(0xE6, 0x7E, 0x22));
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.setBrush(QColor(0x33, 0x33, 0x33));
    const double half = DriveModel::kWheelBase / 2.0;
    painter.drawRect(QRectF(-0.03, half - 0.008, 0.06, 0.016));
    painter.drawRect(QRectF(-0.03, -half - 0.008, 0.06, 0.016));
    QPolygonF nose;
    nose << QPointF(radius, 0) << QPointF(radius * 0.45, 0.03) << QPointF(radius * 0.45, -0.03);
    painter.setBrush(Qt::white);
    painter.drawPolygon(nose);
}
