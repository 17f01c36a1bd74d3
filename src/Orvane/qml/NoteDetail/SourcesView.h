#pragma once

#include "NoteDetail/AudioDownload.h"
#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Notes/SourcesPresentation.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace orvane {

// A recording card: its row and the download that keeps the card's last error.
struct RecordingSourceCard {
    SourcesPresentation::RecordingRow row;
    AudioDownload* download = nullptr;

    friend bool operator==(const RecordingSourceCard&, const RecordingSourceCard&) = default;
};

struct RecordingSourceRoles {
    static QString key(const RecordingSourceCard& card) { return card.row.id; }
    static const std::array<StoreListRole<RecordingSourceCard>, 10> roles;
};

struct FieldSourceRoles {
    static QString key(const SourcesPresentation::FieldRow& row) { return row.key; }
    static const std::array<StoreListRole<SourcesPresentation::FieldRow>, 3> roles;
};

using RecordingSourcesModel = StoreListModel<RecordingSourceCard, RecordingSourceRoles>;
using FieldSourcesModel = StoreListModel<SourcesPresentation::FieldRow, FieldSourceRoles>;

// What a note was made from, as the pane loaded it: the session's
// recordings and the template fields with their values, each a card. Its one
// action is a recording's download, whose failure stays on that card until
// the card's next download starts.
class SourcesView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::NoteDetailPane* pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(orvane::StoreListModelBase* recordings READ recordings CONSTANT)
    Q_PROPERTY(orvane::StoreListModelBase* fields READ fields CONSTANT)

public:
    explicit SourcesView(QObject* parent = nullptr);

    NoteDetailPane* pane() const { return m_pane; }
    void setPane(NoteDetailPane* pane);

    // Shows these sources; the pane's, while one is set.
    void setSources(const SourcesPresentation::SessionSources& sources);
    bool loaded() const { return m_loaded; }
    bool isEmpty() const { return m_recordings.count() == 0 && m_fields.count() == 0; }
    StoreListModelBase* recordings() { return &m_recordings; }
    StoreListModelBase* fields() { return &m_fields; }
    const RecordingSourcesModel& recordingCards() const { return m_recordings; }
    const FieldSourcesModel& fieldCards() const { return m_fields; }

    // The download address of a recording's audio; throws.
    using AudioURL = std::function<QCoro::Task<QUrl>(QString)>;
    void setAudioURL(AudioURL audioURL, QString suggestedFilename, QNetworkAccessManager& network);

Q_SIGNALS:
    void paneChanged();
    void changed();

private:
    void follow();
    AudioDownload* downloadFor(const QString& inputID);

    QPointer<NoteDetailPane> m_pane;
    QMetaObject::Connection m_paneConnection;
    bool m_loaded = false;
    RecordingSourcesModel m_recordings;
    FieldSourcesModel m_fields;
    AudioURL m_audioURL;
    QString m_suggestedFilename;
    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, AudioDownload*> m_downloads;
};

} // namespace orvane
