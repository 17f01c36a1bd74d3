/*
 * Turns the application model's templates and routines into lists that QML can bind to, and brings
 * a composer in or out as the model's composer template is set or cleared. setAppModel connects
 * the store signals. After that the gallery cards are rebuilt on each template change, while the
 * routines, the load state and the error text are read from the stores whenever asked for. Control
 * runs the other way for a pick: pickTemplate only writes to the application model, and the
 * composer appears once the model's signal reaches followComposerTemplate.
 */
#include "Compose/NewNotePaneModel.h"

#include "Routines/RoutineWording.h"

#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Templates/CaseInsensitiveCollator.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

NewNotePaneModel::NewNotePaneModel(QObject* parent) : QObject(parent), m_gallery(new TemplateSectionsModel(this)) {}

NewNotePaneModel::~NewNotePaneModel()
{
    // The section leaving the screen takes the composer with it.
    if (m_composer)
        m_composer->disappear();
}

void NewNotePaneModel::setAppModel(AppViewModel* model)
{
    if (model == m_appModel)
        return;
    // The old model may outlive this switch, so its connections are cut one by one by handle;
    // otherwise its stores would go on triggering rebuilds here.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_appModel = model;
    // The library is built on a reference to one model's template store, so it is dropped with
    // that model and made anew for the next. QML learns of the new one through appModelChanged,
    // emitted below once everything is in place.
    m_library.reset();
    if (model) {
        TemplatesStore& templates = model->templatesStore();
        m_library = std::make_unique<TemplateLibraryModel>(templates);
        // userTemplatesChanged is connected twice: it changes the gallery cards and also the
        // routine summaries, which are worded from templates and folders. The load and error
        // signals only announce the gallery properties again, without rebuilding cards.
        m_connections << connect(&templates, &TemplatesStore::userTemplatesChanged, this, &NewNotePaneModel::rebuildGallery)
                      << connect(&templates, &TemplatesStore::userHasEverLoadedChanged, this, &NewNotePaneModel::galleryChanged)
                      << connect(&templates, &TemplatesStore::userErrorMessageChanged, this, &NewNotePaneModel::galleryChanged)
                      << connect(&templates, &TemplatesStore::userTemplatesChanged, this, &NewNotePaneModel::routinesChanged)
                      << connect(&model->routinesStore(), &RoutinesStore::routinesChanged, this,
                                 &NewNotePaneModel::routinesChanged)
                      << connect(model, &AppViewModel::foldersChanged, this, &NewNotePaneModel::routinesChanged)
                      << connect(model, &AppViewModel::composerTemplateChanged, this, &NewNotePaneModel::followComposerTemplate);
    }
    rebuildGallery();
    followComposerTemplate();
    Q_EMIT appModelChanged();
    Q_EMIT routinesChanged();
}

void NewNotePaneModel::followComposerTemplate()
{
    // Only presence is compared: setting another template while a composer exists, or clearing it
    // while there is none, ends here without a signal.
    const bool composing = m_appModel && m_appModel->composerTemplate();
    if (composing == (m_composer != nullptr))
        return;
    if (m_composer) {
        // The composer is told to leave while it is still whole. deleteLater keeps it alive until
        // control is back in the event loop, so a call from the composer itself that led here can
        // still return, while the cleared pointer already hides it from QML.
        m_composer->disappear();
        m_composer->deleteLater();
        m_composer = nullptr;
        // The page shows anew, from its first segment.
        setSegment(Segment::Mine);
    }
    if (composing) {
        // The new composer gets its model before composerChanged goes out, so a binding never sees
        // one that is half set up.
        m_composer = new ComposerPaneModel(this);
        m_composer->setAppModel(m_appModel);
    }
    Q_EMIT composerChanged();
}

void NewNotePaneModel::setSegment(Segment segment)
{
    if (segment == m_segment)
        return;
    m_segment = segment;
    Q_EMIT segmentChanged();
}

NewNotePaneModel::GalleryState NewNotePaneModel::galleryStateOf(const ListLoadState& load)
{
    // There is no default label, so a compiler can warn when a kind is added; a skeleton leaves
    // the switch and becomes Waiting.
    switch (load.presentation().kind) {
    case ListLoadPresentation::Kind::content:
        return GalleryState::Content;
    case ListLoadPresentation::Kind::error:
        return GalleryState::Error;
    case ListLoadPresentation::Kind::empty:
        return GalleryState::Empty;
    case ListLoadPresentation::Kind::skeleton:
        break;
    }
    return GalleryState::Waiting;
}

NewNotePaneModel::GalleryState NewNotePaneModel::galleryState() const
{
    return m_appModel ? galleryStateOf(m_appModel->templatesStore().userLoadState()) : GalleryState::Waiting;
}

QString NewNotePaneModel::galleryError() const
{
    return m_appModel ? m_appModel->templatesStore().userErrorMessage().value_or(QString()) : QString();
}

// Three passes build the sections in display order. With A a favourite in category x, B in x and C
// without a category, and x among the ordered categories, the result is "Favoritter" [A], x [A,
// B], "Andre" [C].
QList<TemplateSectionsModel::Section> NewNotePaneModel::gallerySections(const QList<UserTemplate>& templates)
{
    QList<TemplateSectionsModel::Section> sections;
    QVariantList favourites;
    for (const UserTemplate& t : templates) {
        if (t.isFavorite)
            favourites.append(TemplateSectionsModel::userCard(t));
    }
    if (!favourites.isEmpty())
        sections.append({tr("Favoritter"), favourites});
    for (const QString& key : TemplateCategoryPresentation::orderedCategories(templates)) {
        QVariantList cards;
        for (const UserTemplate& t : templates) {
            // The ordered categories are keys, so the template's own category goes through key()
            // before the comparison.
            if (t.category && TemplateCategoryPresentation::key(*t.category) == key)
                cards.append(TemplateSectionsModel::userCard(t));
        }
        if (!cards.isEmpty())
            sections.append({TemplateCategoryPresentation::label(key).value_or(key), cards});
    }
    QVariantList others;
    for (const UserTemplate& t : templates) {
        // The test is for a missing category, not for whether an earlier section took the card, so
        // an uncategorised favourite is listed here too.
        if (!t.category)
            others.append(TemplateSectionsModel::userCard(t));
    }
    if (!others.isEmpty())
        sections.append({tr("Andre"), others});
    return sections;
}

// The list is taken by value: the sort reorders this copy, and the store keeps its own order.
QList<Routine> NewNotePaneModel::sortedRoutines(QList<Routine> routines)
{
    const CaseInsensitiveCollator collator;
    std::stable_sort(routines.begin(), routines.end(),
                     [&collator](const Routine& a, const Routine& b) { return collator.less(a.name, b.name); });
    return routines;
}

// The cards are made anew on each read and nothing is cached, so routinesChanged must be emitted
// whenever routines, templates or folders change.
QVariantList NewNotePaneModel::routines() const
{
    QVariantList cards;
    if (!m_appModel)
        return cards;
    const QList<UserTemplate>& templates = m_appModel->templatesStore().userTemplates();
    for (const Routine& routine : sortedRoutines(m_appModel->routinesStore().routines())) {
        cards.append(QVariantMap{{u"routineID"_s, routine.id},
                                 {u"name"_s, routine.name},
                                 {u"summary"_s, RoutineWording::summary(routine, templates, m_appModel->folders())}});
    }
    return cards;
}

void NewNotePaneModel::rebuildGallery()
{
    // Without a model the sections are set to an empty list, which clears the cards of the
    // previous one.
    m_gallery->setSections(m_appModel ? gallerySections(m_appModel->templatesStore().userTemplates())
                                      : QList<TemplateSectionsModel::Section>());
    Q_EMIT galleryChanged();
}

void NewNotePaneModel::appear()
{
    // An empty list is the only sign of "not loaded" used here, so a user without routines causes
    // a refresh each time the page appears.
    if (m_appModel && m_appModel->routinesStore().routines().isEmpty())
        m_appModel->routinesStore().refresh();
}

void NewNotePaneModel::pickTemplate(const QString& templateID)
{
    if (!m_appModel)
        return;
    // An unknown ID changes nothing. The loop ends right after the template is set, so it never
    // walks on through a list that the resulting signals may have changed.
    for (const UserTemplate& t : m_appModel->templatesStore().userTemplates()) {
        if (t.id == templateID) {
            m_appModel->setComposerTemplate(t);
            return;
        }
    }
}

void NewNotePaneModel::toggleFavorite(const QString& templateID)
{
    if (!m_appModel)
        return;
    const QList<UserTemplate>& templates = m_appModel->templatesStore().userTemplates();
    const auto found =
        std::find_if(templates.cbegin(), templates.cend(), [&templateID](const UserTemplate& t) { return t.id == templateID; });
    if (found == templates.cend())
        return;
    // The wanted value is the opposite of what the store holds at the press. The task is not kept:
    // QCoro starts it at once and it runs on by itself.
    runFavorite(QPointer(this), m_appModel, templateID, !found->isFavorite);
}

// A static coroutine whose arguments are copies: they live in its frame across the wait, and the
// QPointers turn null if the pane or the model is destroyed meanwhile.
QCoro::Task<void> NewNotePaneModel::runFavorite(QPointer<NewNotePaneModel> self, QPointer<AppViewModel> model, QString templateID,
                                                bool isFavorite)
{
    if (!model)
        co_return;
    std::exception_ptr failure;
    try {
        co_await model->templatesStore().setFavorite(templateID, isFavorite);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the pane is gone by now, there is no error line left to fill and the failure is dropped.
    if (self && failure)
        self->setFavoriteError(ErrorPresentation::message(failure));
}

void NewNotePaneModel::retryTemplates()
{
    if (m_appModel)
        m_appModel->templatesStore().retryUserTemplates();
}

void NewNotePaneModel::quickRecord()
{
    if (m_appModel)
        m_appModel->startRecording();
}

void NewNotePaneModel::startRoutine(const QString& routineID)
{
    if (m_appModel)
        m_appModel->startRecording(routineID);
}

void NewNotePaneModel::setFavoriteError(const QString& text)
{
    if (text == m_favoriteError)
        return;
    m_favoriteError = text;
    Q_EMIT favoriteErrorChanged();
}

} // namespace orvane
