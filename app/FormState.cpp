/*
 * Holds each value the main window displays. Every setter stores its value, then emits the
 * matching signal, so a getter read inside a slot already returns the new value. Panel 0 switches
 * style: setStatusPanel(0, ...) and showStatusText select text, while showStatusProgress selects
 * the progress bar. The five update-button setters all emit the one argument-free
 * updateButtonsChanged, so a listener must reread all five getters.
 */
#include "FormState.h"

#include "texts/MessageTexts.h"

FormState::FormState(QObject *parent) : QObject(parent), updatePluginCaption_(sUpdateThisPlugin)
{
    // Panel 2 holds the grid's line count. This is its text until showLineCount first runs.
    panels_[2] = QStringLiteral("0 records in grid");
}

void FormState::restoreControlMemo() { setControlMemo(sExtraDataMemo); }

void FormState::setCaption(const QString &text)
{
    caption_ = text;
    emit captionChanged(text);
}

void FormState::setStatusPanel(int index, const QString &text)
{
    // Indices outside 0 to 3 are ignored, with no signal. The getter statusPanel has no such
    // check.
    if (index < 0 || index > 3)
        return;
    panels_[index] = text;
    if (index == 0)
        progressStyle_ = false;
    emit statusPanelChanged(index, text);
}

void FormState::showStatusProgress(int progress, int maximum)
{
    progressStyle_ = true;
    progressMax_ = maximum;
    progress_ = progress;
    emit statusProgressChanged(progress, maximum);
}

void FormState::showStatusText(const QString &text) { setStatusPanel(0, text); }

void FormState::setIndicator(const QString &text)
{
    // The text is stored and signalled in capitals: "done" becomes "DONE".
    indicator_ = text.toUpper();
    emit indicatorChanged(indicator_);
}

void FormState::setStatusLine(const QString &text)
{
    statusLine_ = text;
    emit statusLineChanged(text);
}

void FormState::setControlMemo(const QString &text)
{
    controlMemo_ = text;
    emit controlMemoChanged(text);
}

void FormState::setRunBadge(bool visible)
{
    runBadge_ = visible;
    emit runBadgeChanged(visible);
}

void FormState::setWaitAnimation(bool on)
{
    waitAnimation_ = on;
    emit waitAnimationChanged(on);
}

void FormState::setThumbnail(const QImage &image)
{
    thumbnail_ = image;
    emit thumbnailChanged(image);
}

void FormState::showLineCount(qint64 rows, const QString &linesInGridText)
{
    lineCount_ = rows;
    // With rows 12 and "records in grid", panel 2 reads "12 records in grid". Both the panel
    // signal and the count signal are emitted.
    panels_[2] = QString::number(rows) + QLatin1Char(' ') + linesInGridText;
    emit statusPanelChanged(2, panels_[2]);
    emit lineCountChanged(rows);
}

void FormState::showPage(int page)
{
    page_ = page;
    emit pageChanged(page);
}

void FormState::setPluginHome(const QString &hint, const QString &caption)
{
    pluginHomeHint_ = hint;
    // Only the hint is stored. The caption reaches listeners through the signal alone and has no
    // getter.
    emit pluginHomeChanged(hint, caption);
}

void FormState::setUpdatePluginVisible(bool visible)
{
    updatePluginVisible_ = visible;
    emit updateButtonsChanged();
}

void FormState::setUpdatePluginHint(const QString &hint)
{
    updatePluginHint_ = hint;
    emit updateButtonsChanged();
}

void FormState::setUpdatePluginCaption(const QString &caption)
{
    updatePluginCaption_ = caption;
    emit updateButtonsChanged();
}

void FormState::setUpdateProgVisible(bool visible)
{
    updateProgVisible_ = visible;
    emit updateButtonsChanged();
}

void FormState::setUpdateProgHint(const QString &hint)
{
    updateProgHint_ = hint;
    emit updateButtonsChanged();
}
