#include <QtQml/QQmlExtensionPlugin>

// The design and tray modules are static QML plugins; each binary that
// loads their QML imports them once.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)
