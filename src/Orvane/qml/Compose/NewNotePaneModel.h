#pragma once

#include "Compose/ComposerPaneModel.h"
#include "Compose/TemplateLibraryModel.h"
#include "Compose/TemplateSectionsModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/Folder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

// The page of "Nytt notat" while no template is picked: the user's
// templates as a gallery (favourites first), the routines as quick cards,
// "Hurtigopptak", and the library behind the "Bibliotek" segment. Picking a
// template hands it to the application model, which opens the composer.
class NewNotePaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::AppViewModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(Segment segment READ segment WRITE setSegment NOTIFY segmentChanged)
    Q_PROPERTY(orvane::TemplateSectionsModel* gallery READ gallery CONSTANT)
    Q_PROPERTY(GalleryState galleryState READ galleryState NOTIFY galleryChanged)
    Q_PROPERTY(QString galleryError READ galleryError NOTIFY galleryChanged)
    Q_PROPERTY(QVariantList routines READ routines NOTIFY routinesChanged)
    Q_PROPERTY(QString favoriteError READ favoriteError NOTIFY favoriteErrorChanged)
    Q_PROPERTY(orvane::TemplateLibraryModel* library READ library NOTIFY appModelChanged)
    Q_PROPERTY(orvane::ComposerPaneModel* composer READ composer NOTIFY composerChanged)

public:
    enum class Segment { Mine, Library };
    Q_ENUM(Segment)
    enum class GalleryState { Content, Error, Waiting, Empty };
    Q_ENUM(GalleryState)

    explicit NewNotePaneModel(QObject* parent = nullptr);
    ~NewNotePaneModel() override;

    AppViewModel* appModel() const { return m_appModel; }
    void setAppModel(AppViewModel* model);
    Segment segment() const { return m_segment; }
    void setSegment(Segment segment);
    TemplateSectionsModel* gallery() const { return m_gallery; }
    GalleryState galleryState() const;
    QString galleryError() const;
    QVariantList routines() const;
    const QString& favoriteError() const { return m_favoriteError; }
    TemplateLibraryModel* library() const { return m_library.get(); }
    // While the model holds a composer template: a composer made afresh
    // for it, shown in place of this page.
    ComposerPaneModel* composer() const { return m_composer; }

    static GalleryState galleryStateOf(const ListLoadState& load);
    // "Favoritter", one section per category (a key without a label titled
    // as it is), then "Andre"; a favourite shows twice.
    static QList<TemplateSectionsModel::Section> gallerySections(const QList<UserTemplate>& templates);
    // By name, in the user's language and ignoring letter case; equal names
    // keep their order.
    static QList<Routine> sortedRoutines(QList<Routine> routines);

    // The "mine" half came into view: the routines load when none are held.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void pickTemplate(const QString& templateID);
    Q_INVOKABLE void toggleFavorite(const QString& templateID);
    Q_INVOKABLE void dismissFavoriteError() { setFavoriteError({}); }
    Q_INVOKABLE void retryTemplates();
    Q_INVOKABLE void quickRecord();
    Q_INVOKABLE void startRoutine(const QString& routineID);

Q_SIGNALS:
    void appModelChanged();
    void segmentChanged();
    void galleryChanged();
    void routinesChanged();
    void favoriteErrorChanged();
    void composerChanged();

private:
    void rebuildGallery();
    void followComposerTemplate();
    void setFavoriteError(const QString& text);
    static QCoro::Task<void> runFavorite(QPointer<NewNotePaneModel> self, QPointer<AppViewModel> model, QString templateID,
                                         bool isFavorite);

    QPointer<AppViewModel> m_appModel;
    Segment m_segment = Segment::Mine;
    TemplateSectionsModel* m_gallery;
    std::unique_ptr<TemplateLibraryModel> m_library;
    QString m_favoriteError;
    QPointer<ComposerPaneModel> m_composer;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace orvane
