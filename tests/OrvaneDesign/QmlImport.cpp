#include <QtQml/QQmlExtensionPlugin>

// The design module is a static QML plugin; each binary that loads QML
// imports it once.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
