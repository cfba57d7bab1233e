/*
 * Serves fixed texts to QML as read-only properties: a binding reads a property, its getter calls
 * the GenerationTexts function of the same name, and that string comes back. The object keeps no
 * state and declares no signals, so the order of calls does not matter. CONSTANT tells the QML
 * engine that a value stays the same while the object lives, so a text that changed at run time
 * would leave the old words on screen. A new label needs a text function, a getter and a
 * Q_PROPERTY line, because QML cannot call a plain getter.
 */
#pragma once

#include "GenerationTexts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The labels of the generation pages that several views show (and the record values views compare
// with), handed to QML from the one place the module keeps its texts.
class GenerationLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString pictureCountSuffix READ pictureCountSuffix CONSTANT)
    Q_PROPERTY(QString reuseSettings READ reuseSettings CONSTANT)
    Q_PROPERTY(QString previousPage READ previousPage CONSTANT)
    Q_PROPERTY(QString nextPage READ nextPage CONSTANT)
    Q_PROPERTY(QString download READ download CONSTANT)
    Q_PROPERTY(QString downloadFailedPrefix READ downloadFailedPrefix CONSTANT)
    Q_PROPERTY(QString todayRecords READ todayRecords CONSTANT)
    Q_PROPERTY(QString readClipboard READ readClipboard CONSTANT)
    Q_PROPERTY(QString resolution READ resolution CONSTANT)
    Q_PROPERTY(QString remove READ remove CONSTANT)
    Q_PROPERTY(QString refresh READ refresh CONSTANT)
    Q_PROPERTY(QString referenceMaterial READ referenceMaterial CONSTANT)
    Q_PROPERTY(QString moveRight READ moveRight CONSTANT)
    Q_PROPERTY(QString moveLeft READ moveLeft CONSTANT)
    Q_PROPERTY(QString pictureReference READ pictureReference CONSTANT)
    Q_PROPERTY(QString pictureModel READ pictureModel CONSTANT)
    Q_PROPERTY(QString pictureGeneration READ pictureGeneration CONSTANT)
    Q_PROPERTY(QString statusFailed READ statusFailed CONSTANT)
    Q_PROPERTY(QString widthLabel READ widthLabel CONSTANT)
    Q_PROPERTY(QString importToAssets READ importToAssets CONSTANT)
    Q_PROPERTY(QString statusSucceeded READ statusSucceeded CONSTANT)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(QString fullPrompt READ fullPrompt CONSTANT)
    Q_PROPERTY(QString promptLibrary READ promptLibrary CONSTANT)
    Q_PROPERTY(QString durationLabel READ durationLabel CONSTANT)
    Q_PROPERTY(QString timeLabel READ timeLabel CONSTANT)
    Q_PROPERTY(QString noRecordsToday READ noRecordsToday CONSTANT)
    Q_PROPERTY(QString noReferencePictures READ noReferencePictures CONSTANT)
    Q_PROPERTY(QString modelLabel READ modelLabel CONSTANT)
    Q_PROPERTY(QString statusLabel READ statusLabel CONSTANT)
    Q_PROPERTY(QString statusRunning READ statusRunning CONSTANT)
    Q_PROPERTY(QString pictureCount READ pictureCount CONSTANT)
    Q_PROPERTY(QString results READ results CONSTANT)
    Q_PROPERTY(QString generationDetails READ generationDetails CONSTANT)
    Q_PROPERTY(QString aspect READ aspect CONSTANT)
    Q_PROPERTY(QString aspectRatio READ aspectRatio CONSTANT)
    Q_PROPERTY(QString removeReferencePicture READ removeReferencePicture CONSTANT)
    Q_PROPERTY(QString videoReference READ videoReference CONSTANT)
    Q_PROPERTY(QString videoGeneration READ videoGeneration CONSTANT)
    Q_PROPERTY(QString details READ details CONSTANT)
    Q_PROPERTY(QString checkSaveFolder READ checkSaveFolder CONSTANT)
    Q_PROPERTY(QString retryLater READ retryLater CONSTANT)
    Q_PROPERTY(QString quality READ quality CONSTANT)
    Q_PROPERTY(QString regenerate READ regenerate CONSTANT)
    Q_PROPERTY(QString retry READ retry CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessage CONSTANT)
    Q_PROPERTY(QString audioReference READ audioReference CONSTANT)
    Q_PROPERTY(QString heightLabel READ heightLabel CONSTANT)

public:
    using QObject::QObject;

    // The text starts with a space, so a view puts it straight after the number: 4 becomes "4 张".
    QString pictureCountSuffix() const { return GenerationTexts::pictureCountSuffix(); }
    // The words say "reuse with one click" and do not mention settings, so the view has to make
    // clear what is reused.
    QString reuseSettings() const { return GenerationTexts::reuseSettings(); }
    QString previousPage() const { return GenerationTexts::previousPage(); }
    QString nextPage() const { return GenerationTexts::nextPage(); }
    QString download() const { return GenerationTexts::download(); }
    // Ends in a full-width colon, so the cause follows it with no further separator.
    QString downloadFailedPrefix() const { return GenerationTexts::downloadFailedPrefix(); }
    QString todayRecords() const { return GenerationTexts::todayRecords(); }
    QString readClipboard() const { return GenerationTexts::readClipboard(); }
    QString resolution() const { return GenerationTexts::resolution(); }
    // The general word for deleting; taking a reference picture out has its own wording in
    // removeReferencePicture.
    QString remove() const { return GenerationTexts::remove(); }
    QString refresh() const { return GenerationTexts::refresh(); }
    // Covers reference material of any kind, while pictureReference, videoReference and
    // audioReference name one kind.
    QString referenceMaterial() const { return GenerationTexts::referenceMaterial(); }
    QString moveRight() const { return GenerationTexts::moveRight(); }
    QString moveLeft() const { return GenerationTexts::moveLeft(); }
    QString pictureReference() const { return GenerationTexts::pictureReference(); }
    QString pictureModel() const { return GenerationTexts::pictureModel(); }
    QString pictureGeneration() const { return GenerationTexts::pictureGeneration(); }
    // Equal to the state text a record holds, so a view can compare with it as well as show it.
    // The message "生成失败" is a different string and would not match.
    QString statusFailed() const { return GenerationTexts::statusFailed(); }
    QString widthLabel() const { return GenerationTexts::widthLabel(); }
    QString importToAssets() const { return GenerationTexts::importToAssets(); }
    // Also a record state: a view that tests for success should compare with this property rather
    // than repeat the characters in QML.
    QString statusSucceeded() const { return GenerationTexts::statusSucceeded(); }
    QString prompt() const { return GenerationTexts::prompt(); }
    // Heads the whole prompt text, where prompt is the plain word for the field.
    QString fullPrompt() const { return GenerationTexts::fullPrompt(); }
    QString promptLibrary() const { return GenerationTexts::promptLibrary(); }
    // A length of time ("时长"), not to be swapped with timeLabel, which is a point in time ("时间").
    QString durationLabel() const { return GenerationTexts::durationLabel(); }
    QString timeLabel() const { return GenerationTexts::timeLabel(); }
    QString noRecordsToday() const { return GenerationTexts::noRecordsToday(); }
    QString noReferencePictures() const { return GenerationTexts::noReferencePictures(); }
    QString modelLabel() const { return GenerationTexts::modelLabel(); }
    QString statusLabel() const { return GenerationTexts::statusLabel(); }
    // The third record state next to statusFailed and statusSucceeded; the comparison is on exact
    // characters, so no dots or spaces may be added for display.
    QString statusRunning() const { return GenerationTexts::statusRunning(); }
    // The words mean "number to generate" and name no pictures, unlike pictureCountSuffix, which
    // carries the counting word.
    QString pictureCount() const { return GenerationTexts::pictureCount(); }
    QString results() const { return GenerationTexts::results(); }
    QString generationDetails() const { return GenerationTexts::generationDetails(); }
    // The short form; aspectRatio is the longer label that says "ratio" in so many words.
    QString aspect() const { return GenerationTexts::aspect(); }
    QString aspectRatio() const { return GenerationTexts::aspectRatio(); }
    QString removeReferencePicture() const { return GenerationTexts::removeReferencePicture(); }
    QString videoReference() const { return GenerationTexts::videoReference(); }
    QString videoGeneration() const { return GenerationTexts::videoGeneration(); }
    QString details() const { return GenerationTexts::details(); }
    // A full sentence of advice rather than a label: it asks the user to check the permissions of
    // the save folder.
    QString checkSaveFolder() const { return GenerationTexts::checkSaveFolder(); }
    // Advice to try again later, whereas retry is the short caption for trying again now.
    QString retryLater() const { return GenerationTexts::retryLater(); }
    QString quality() const { return GenerationTexts::quality(); }
    // Means generating anew, so it also suits a record that succeeded; retry reads as a second
    // attempt after a failure.
    QString regenerate() const { return GenerationTexts::regenerate(); }
    QString retry() const { return GenerationTexts::retry(); }
    QString errorMessage() const { return GenerationTexts::errorMessage(); }
    QString audioReference() const { return GenerationTexts::audioReference(); }
    QString heightLabel() const { return GenerationTexts::heightLabel(); }
};
