/*
 * Sets Qt's default locale and its translators for a language, and makes a file dialog's list show
 * dates and folder types in that locale. UseLanguageForQt keeps the translators it installed in a
 * static list, so that a later call can remove them first. FilesInLanguage is a pass-through proxy
 * over the dialog's QFileSystemModel that replaces the text of two columns.
 */
#include "ProgramLanguage.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

void UseLanguageForQt(const QLocale &locale)
{
    // This list owns the installed translators across calls; clearing it before loading stops two
    // languages from stacking.
    static std::vector<std::unique_ptr<QTranslator>> loaded;
    for (const auto &translator : loaded)
        QCoreApplication::removeTranslator(translator.get());
    loaded.clear();
    QLocale::setDefault(locale);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto translator = std::make_unique<QTranslator>();
        // A catalogue that fails to load or install is dropped here and freed by its unique_ptr.
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator.get()))
            loaded.push_back(std::move(translator));
    }
}

namespace {
class FilesInLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            // In QFileSystemModel, column 3 is the date modified and column 2 the type. Every
            // other column and role, and any source that is not a QFileSystemModel, falls through
            // unchanged.
            if (index.column() == 3)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (index.column() == 2 && files->isDir(source))
                return QCoreApplication::translate("QFileDialog", "Folder");
        }
        return QIdentityProxyModel::data(index, role);
    }
};
}

void ListFilesInLanguage(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new FilesInLanguage(&dialog));
}
