#include "sim_session.h"

#include <cmath>

#include "event_text.h"

void SimSession::Advance(double now) {
    const double elapsed = now - m_lastTime;
    if (elapsed <= 0.0) {
        return;
    }
    m_lastTime = now;
    m_model.Advance(elapsed);
    const Pose& p = m_model.pose();
    // A trail point every centimetre keeps the trail smooth without growing while parked.
    if (m_trail.empty() || std::hypot(p.x - m_trail.back().x, p.y - m_trail.back().y) >= 0.01) {
        m_trail.push_back({p.x, p.y});
        if (m_trail.size() > kTrailPoints) {
            m_trail.pop_front();
        }
    }
}

std::vector<std::string> SimSession::Receive(const std::uint8_t* data, std::size_t count,
                                             double now) {
    Advance(now);
    std::vector<std::string> lines;
    // Counts are shown as they stood after each event, so decode byte by byte.
    for (std::size_t i = 0; i < count; ++i) {
        for (const WireEvent& event : m_decoder.Feed(data + i, 1)) {
            lines.push_back(EventLine(event, m_model.pose(), m_decoder.counts()));
            m_model.SetWheels(event.wheels);
        }
    }
    for (const std::string& line : lines) {
        m_recent.push_back(line);
        if (m_recent.size() > kRecentLines) {
            m_recent.pop_front();
        }
    }
    return lines;
}
