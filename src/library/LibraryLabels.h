/*
 * Exposes texts to QML as read-only properties of a singleton, each getter forwarding to the
 * LibraryTexts function of the same name. The properties are CONSTANT and have no change signal,
 * so a QML binding does not follow a text that changes at run time. A new label needs both a
 * property and a getter here, besides its text in LibraryTexts.
 */
#pragma once

#include "LibraryTexts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The labels of the library pages that several views show (and the record values views compare
// with), handed to QML from the one place the module keeps its texts.
class LibraryLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString all READ all CONSTANT)
    Q_PROPERTY(QString totalPrefix READ totalPrefix CONSTANT)
    Q_PROPERTY(QString remove READ remove CONSTANT)
    Q_PROPERTY(QString addToAssets READ addToAssets CONSTANT)
    Q_PROPERTY(QString picturePreview READ picturePreview CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString searchAssets READ searchAssets CONSTANT)
    Q_PROPERTY(QString addAssetTitle READ addAssetTitle CONSTANT)
    Q_PROPERTY(QString noCover READ noCover CONSTANT)
    Q_PROPERTY(QString viewPrefix READ viewPrefix CONSTANT)
    Q_PROPERTY(QString tags READ tags CONSTANT)
    Q_PROPERTY(QString noMatchingPrompts READ noMatchingPrompts CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)

public:
    using QObject::QObject;

    // This is also the value of kAllPromptsOption, so a view can compare a chosen category or tag
    // with it, and handing it to the prompt list lifts that filter.
    QString all() const { return LibraryTexts::all(); }
    // Ends in a space, so a number can follow directly.
    QString totalPrefix() const { return LibraryTexts::totalPrefix(); }
    QString remove() const { return LibraryTexts::remove(); }
    QString addToAssets() const { return LibraryTexts::addToAssets(); }
    QString picturePreview() const { return LibraryTexts::picturePreview(); }
    QString note() const { return LibraryTexts::note(); }
    QString searchAssets() const { return LibraryTexts::searchAssets(); }
    QString addAssetTitle() const { return LibraryTexts::addAssetTitle(); }
    QString noCover() const { return LibraryTexts::noCover(); }
    QString viewPrefix() const { return LibraryTexts::viewPrefix(); }
    QString tags() const { return LibraryTexts::tags(); }
    QString noMatchingPrompts() const { return LibraryTexts::noMatchingPrompts(); }
    QString kind() const { return LibraryTexts::kind(); }
    QString preview() const { return LibraryTexts::preview(); }
};
