#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace orvane {

// The colours that tell a transcript's speakers apart: eight system colours,
// the speaker's slot taken round them. SpeakerPalette { slot: … } gives the
// colour of one slot; a slot below 0 stands for "no slot".
class SpeakerPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)

public:
    explicit SpeakerPalette(QObject* parent = nullptr);

    static const std::array<OrvaneColor::Token, 8>& entries();
    // The first entry when there is no slot.
    static OrvaneColor::Token token(std::optional<int> slot);

    int slot() const { return m_slot; }
    void setSlot(int slot);
    QColor color() const;

Q_SIGNALS:
    void changed();

private:
    int m_slot = -1;
};

} // namespace orvane
