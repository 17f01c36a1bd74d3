#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

// The two dark cards of the floating panel: the offer to record a meeting
// that started using the microphone, and the notice that the meeting a
// recording was started for has ended. Neither times out: each stays until
// the user acts or the panel shows something else.
class PromptCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the floating panel")
    Q_PROPERTY(bool ended READ ended CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)

public:
    // "Start opptak med <product>" and "<app> bruker mikrofonen".
    static PromptCardModel* meetingPrompt(const QString& appName, std::function<void()> onAccept, std::function<void()> onDismiss,
                                          QObject* parent = nullptr);
    // "Møtet i <app> er avsluttet" and "<product> tar fortsatt opp".
    static PromptCardModel* meetingEnded(const QString& appName, std::function<void()> onContinue, std::function<void()> onStop,
                                         QObject* parent = nullptr);

    bool ended() const { return m_ended; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }

    // Start opptak, or Fortsett.
    Q_INVOKABLE void accept();
    // Lukk, or Stopp.
    Q_INVOKABLE void dismiss();

private:
    PromptCardModel(bool ended, QString title, QString detail, std::function<void()> onAccept, std::function<void()> onDismiss,
                    QObject* parent);

    const bool m_ended;
    const QString m_title;
    const QString m_detail;
    std::function<void()> m_onAccept;
    std::function<void()> m_onDismiss;
};

} // namespace orvane
