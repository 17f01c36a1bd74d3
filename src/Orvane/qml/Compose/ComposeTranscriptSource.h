#pragma once

#include "NoteDetail/TranscriptInspectorSource.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace orvane {

class AudioPlayerBar;
class AudioPlayerModel;
class SessionComposeModel;

// The compose pane's state as the transcript column reads it: the loaded
// inputs and segments, the player of the first transcribed input (made
// here, afresh whenever that input changes), and the retry of a failed
// input through the pane's own retry.
class ComposeTranscriptSource : public TranscriptInspectorSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::SessionComposeModel* compose READ compose WRITE setCompose NOTIFY composeChanged)
    Q_MOC_INCLUDE("Compose/SessionComposeModel.h")

public:
    explicit ComposeTranscriptSource(QObject* parent = nullptr);
    ~ComposeTranscriptSource() override;

    SessionComposeModel* compose() const { return m_compose; }
    void setCompose(SessionComposeModel* compose);

    // The file name offered when the audio is saved.
    QString suggestedFilename() const;

    QList<SessionInput> inputs() const override;
    TranscriptPanelState state() const override;
    QList<TranscriptSegment> segments() const override;
    AudioPlayerModel* playerModel() const override { return m_player.get(); }
    AudioPlayerBar* playerBar() const override { return m_bar; }
    std::optional<QString> retryableInput() const override;
    QCoro::Task<void> retryTranscription(QString inputID) override;
    Clock* clock() const override;

Q_SIGNALS:
    void composeChanged();

private:
    void follow();
    void dropPlayer();

    QPointer<SessionComposeModel> m_compose;
    QMetaObject::Connection m_transcriptConnection;
    std::unique_ptr<AudioPlayerModel> m_player;
    AudioPlayerBar* m_bar = nullptr;
    std::optional<QString> m_playerInputID;
    QPointer<QNetworkAccessManager> m_ownNetwork;
};

} // namespace orvane
