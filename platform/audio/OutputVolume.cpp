#include "OutputVolume.h"

#include "EngineCore.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

OutputVolume::OutputVolume(EngineCore &core)
    : m_core(core)
{ }

std::optional<double> OutputVolume::parseLevel(const QString &text)
{
    static const QRegularExpression plainDecimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!plainDecimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double level = text.toDouble(&ok);
    // Only too many digits can fail here: a level beyond any scale.
    return ok ? level : std::numeric_limits<double>::max();
}

void OutputVolume::SetLevel(const QString &level)
{
    const std::optional<double> parsed = parseLevel(level);
    if (!parsed) {
        return;
    }
    // Above full scale is full scale: the program's output is never amplified.
    m_factor = static_cast<float>(std::clamp(*parsed / volmax(), 0.0, 1.0));
    m_core.mixer.setMasterLevel(m_factor);
    m_core.soundChanged();
}
