#include "ProgramLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

void UseLanguageForQt(const QLocale &locale)
{
    static std::vector<std::unique_ptr<QTranslator>> loaded;
    for (const auto &translator : loaded)
        QCoreApplication::removeTranslator(translator.get());
    loaded.clear();
    QLocale::setDefault(locale);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator.get()))
            loaded.push_back(std::move(translator));
    }
}
