/*
 * Lends hidden browsers to templates under two loan limits, one for the total and one per site,
 * reusing an idle browser before making a new one. The loans live in a shared, mutex-guarded map
 * from browser to site that lend, giveBack, the hand-back function and lentCount all use, while
 * the browsers themselves are made and owned on the browsers' thread.
 */
#include "BrowserPool.h"

#include "QuorBrowser.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

BrowserPool::BrowserPool(LimitsSource limits) : limits_(std::move(limits)), loans_(std::make_shared<Loans>()) {}

BrowserPool::~BrowserPool()
{
    // A template may still hold a browser: its hand-back then finds none.
    std::lock_guard lock(loans_->mutex);
    loans_->sites.clear();
}

QString BrowserPool::siteOf(const QString &url)
{
    const QUrl u(url);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') + QString::number(u.port(-1));
}

TQuorBrowser *BrowserPool::lend(const QString &url, TQuorBrowser &like)
{
    const Limits limits = limits_ ? limits_() : Limits{};
    const QString site = siteOf(url);
    TQuorBrowser *chosen = nullptr;
    {
        std::lock_guard lock(loans_->mutex);
        const int ofSite = int(std::count_if(loans_->sites.begin(), loans_->sites.end(),
                                             [&](const auto &loan) { return loan.second == site; }));
        // Limits below 1 count as 1. With atOnce 4 and perSite 2, a third loan for a site already
        // holding two is refused even while the pool is half empty.
        if (int(loans_->sites.size()) >= std::max(1, limits.atOnce) || ofSite >= std::max(1, limits.perSite))
            return nullptr;
        for (const auto &b : browsers_)
            if (!loans_->sites.count(b.get())) {
                chosen = b.get();
                break;
            }
        if (chosen)
            loans_->sites[chosen] = site;
    }
    // No idle browser was found: a new one is made outside the lock and only then recorded as
    // lent.
    if (!chosen) {
        QWidget *parent = like.view() ? like.view()->parentWidget() : nullptr;
        auto made = std::make_unique<TQuorBrowser>(QStringLiteral("detailBrowser%1").arg(browsers_.size() + 1), parent,
                                                   like.page()->profile());
        // Never shown: a page nobody sees is not drawn, which is most of
        // the work of a short page.
        made->view()->resize(1024, 768);
        chosen = made.get();
        browsers_.push_back(std::move(made));
        std::lock_guard lock(loans_->mutex);
        loans_->sites[chosen] = site;
    }
    if (chosen->DownloadOptions() != like.DownloadOptions())
        chosen->SetDownloadOptions(like.DownloadOptions());
    chosen->OnBeforeNavigate2 = like.OnBeforeNavigate2;
    chosen->setLocalFilesRefused(like.localFilesRefused());
    // Template access is reopened on every loan, so the browser serves its new template whatever
    // state its previous loan left it in.
    chosen->setTemplateAccessBlocked(false);
    return chosen;
}

void BrowserPool::giveBack(TQuorBrowser *browser)
{
    std::lock_guard lock(loans_->mutex);
    loans_->sites.erase(browser);
}

std::function<void(TQuorBrowser *)> BrowserPool::giveBackFunction()
{
    // The loans are held only weakly. Once the pool is destroyed, the returned function finds
    // nothing and does nothing.
    std::weak_ptr<Loans> loans = loans_;
    return [loans](TQuorBrowser *browser) {
        if (auto held = loans.lock()) {
            std::lock_guard lock(held->mutex);
            held->sites.erase(browser);
        }
    };
}

int BrowserPool::lentCount() const
{
    std::lock_guard lock(loans_->mutex);
    return int(loans_->sites.size());
}
