#include <QtQml/QQmlExtensionPlugin>

// The design, tray, sign-in, updates and routines modules (the tray panel's
// sign-in sections, its version gate and its routine menu) are static QML
// plugins; each binary that loads their QML imports them once.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_RoutinesPlugin)
