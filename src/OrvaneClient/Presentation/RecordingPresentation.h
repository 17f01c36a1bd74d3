#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <QString>

#include <optional>

namespace orvane {

// Where the recording of a session runs, as seen from this client.
class RecordingPresentation {
public:
    enum class Kind {
        // Recording on another device.
        remoteLive,
        // Paused on another device.
        remotePaused,
        // Nothing runs elsewhere: this client's own recording, no live
        // state, or an origin without a device name.
        standard,
    };

    static RecordingPresentation remoteLive(QString originLabel, bool offersFinalization, bool offersTemplatePicker)
    {
        return {Kind::remoteLive, std::move(originLabel), offersFinalization, offersTemplatePicker};
    }
    static RecordingPresentation remotePaused(QString originLabel, bool offersFinalization, bool offersTemplatePicker)
    {
        return {Kind::remotePaused, std::move(originLabel), offersFinalization, offersTemplatePicker};
    }
    static RecordingPresentation standard() { return {Kind::standard, QString(), false, true}; }

    // The origins are compared as they are: a session recording in the
    // phone app is remote for the desktop client.
    static RecordingPresentation forSession(const std::optional<PresentationState>& state, const std::optional<QString>& origin,
                                            const QString& viewingOrigin, bool needsYou);

    Kind kind() const { return m_kind; }
    bool isRemote() const { return m_kind != Kind::standard; }
    // None for standard.
    std::optional<QString> originLabel() const;
    // False for standard.
    bool offersFinalization() const { return m_offersFinalization; }
    // True for standard.
    bool offersTemplatePicker() const { return m_offersTemplatePicker; }
    // "laptopcomputer", "iphone" or "globe" beside the origin label.
    std::optional<QString> originSymbol() const;

    friend bool operator==(const RecordingPresentation&, const RecordingPresentation&) = default;

private:
    RecordingPresentation(Kind kind, QString originLabel, bool offersFinalization, bool offersTemplatePicker)
        : m_kind(kind),
          m_originLabel(std::move(originLabel)),
          m_offersFinalization(offersFinalization),
          m_offersTemplatePicker(offersTemplatePicker)
    {
    }

    Kind m_kind;
    QString m_originLabel;
    bool m_offersFinalization;
    bool m_offersTemplatePicker;
};

} // namespace orvane
