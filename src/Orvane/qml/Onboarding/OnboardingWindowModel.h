#pragma once

#include "Onboarding/MenuBarStepModel.h"
#include "Onboarding/PermissionsStepModel.h"
#include "Onboarding/PreferencesStepModel.h"
#include "Onboarding/ProofStepModel.h"
#include "Onboarding/SignInStepModel.h"
#include "OrvaneClient/Auth/SessionPhase.h"
#include "OrvaneClient/Presentation/OnboardingStep.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppViewModel;
class OnboardingState;

// The setup window's content: the row of steps with the user's progress,
// the page of the current step and the buttons that move between them.
// It moves the onboarding state's step back and forth and, at the end,
// marks the introduction completed and asks the application to hand over
// to the main window (`finished`).
class OnboardingWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(int currentStep READ currentStep NOTIFY stepChanged)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY stepChanged)
    Q_PROPERTY(bool backVisible READ backVisible NOTIFY stepChanged)
    Q_PROPERTY(bool skipVisible READ skipVisible NOTIFY buttonsChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY stepChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY buttonsChanged)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString welcomeText READ welcomeText CONSTANT)
    Q_PROPERTY(SignInStepModel* signIn READ signIn CONSTANT)
    Q_PROPERTY(PermissionsStepModel* permissions READ permissions CONSTANT)
    Q_PROPERTY(PreferencesStepModel* preferences READ preferences CONSTANT)
    Q_PROPERTY(ProofStepModel* proof READ proof NOTIFY proofChanged)
    Q_PROPERTY(MenuBarStepModel* menuBar READ menuBar CONSTANT)

public:
    OnboardingWindowModel(AppViewModel& app, MenuBarStepModel::TrayLocator trayLocator, QObject* parent = nullptr);
    ~OnboardingWindowModel() override;

    // Whether the phase counts as signed in, and as a recording underway.
    static bool isSignedIn(const SessionPhase& phase);
    static bool isTrialRecordingActive(const SessionPhase& phase);

    int currentStep() const;
    OnboardingStep step() const;
    QVariantList steps() const;
    // A step of the row as a screen reader reads it: its number and title,
    // and whether it is done or the one shown ("done", "current", "later").
    static QString spokenStep(int number, const QString& title, const QString& state);
    bool backVisible() const;
    bool skipVisible() const;
    QString primaryLabel() const;
    bool primaryEnabled() const;
    static QString displayName();
    static QString welcomeText();
    SignInStepModel* signIn() const { return m_signIn; }
    PermissionsStepModel* permissions() const { return m_permissions; }
    PreferencesStepModel* preferences() const { return m_preferences; }
    // Only while the proof step is shown: a fresh one each time.
    ProofStepModel* proof() const { return m_proof; }
    MenuBarStepModel* menuBar() const { return m_menuBar; }

    Q_INVOKABLE void back();
    // The primary button; nothing while it is disabled.
    Q_INVOKABLE void advance();
    // "Hopp over"; nothing where skipping is not offered.
    Q_INVOKABLE void skip();

Q_SIGNALS:
    void stepChanged();
    void buttonsChanged();
    void proofChanged();
    // The introduction is completed: close the setup window and open the
    // main window.
    void finished();

private:
    void stepMoved();
    void finish();
    static QCoro::Task<void> skipTrial(QPointer<OnboardingWindowModel> self, QPointer<AppViewModel> app);

    QPointer<AppViewModel> m_app;
    OnboardingState& m_state;
    SignInStepModel* m_signIn = nullptr;
    PermissionsStepModel* m_permissions = nullptr;
    PreferencesStepModel* m_preferences = nullptr;
    ProofStepModel* m_proof = nullptr;
    MenuBarStepModel* m_menuBar = nullptr;
    bool m_skipping = false;
};

} // namespace orvane
