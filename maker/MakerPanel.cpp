#include "MakerPanel.h"

#include "TemplateMaker.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace maker {

namespace {
QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
}

MakerPanel::MakerPanel(TemplateMaker &maker, MakerPanelTexts texts, QWidget *parent)
    : QWidget(parent, Qt::Tool), maker_(maker), texts_(texts)
{
    setObjectName(QStringLiteral("makerPanel"));
    setWindowTitle(texts_.title);
    auto *layout = new QVBoxLayout(this);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(texts_.name, this));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("makerName"));
    nameRow->addWidget(name_, 1);
    layout->addLayout(nameRow);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("makerMessage"));
    message_->setWordWrap(true);
    message_->setMinimumHeight(message_->fontMetrics().height() * 3);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_);

    auto *columnsLabel = new QLabel(texts_.columns, this);
    layout->addWidget(columnsLabel);
    auto *columnRow = new QHBoxLayout;
    columns_ = new QListWidget(this);
    columns_->setObjectName(QStringLiteral("makerColumns"));
    columns_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::SelectedClicked);
    columnRow->addWidget(columns_, 1);
    auto *columnButtons = new QVBoxLayout;
    QPushButton *remove = Button(this, "makerRemove", texts_.remove);
    QPushButton *left = Button(this, "makerLeft", texts_.left);
    QPushButton *right = Button(this, "makerRight", texts_.right);
    for (QPushButton *b : {remove, left, right})
        columnButtons->addWidget(b);
    columnButtons->addStretch(1);
    columnRow->addLayout(columnButtons);
    layout->addLayout(columnRow, 1);

    auto *picks = new QGridLayout;
    QPushButton *addColumn = Button(this, "makerAddColumn", texts_.addColumn);
    QPushButton *pickNext = Button(this, "makerPickNext", texts_.pickNext);
    QPushButton *pickDetailLink = Button(this, "makerPickDetailLink", texts_.pickDetailLink);
    QPushButton *addDetail = Button(this, "makerAddDetailColumn", texts_.addDetailColumn);
    picks->addWidget(addColumn, 0, 0);
    picks->addWidget(pickNext, 0, 1);
    picks->addWidget(pickDetailLink, 1, 0);
    picks->addWidget(addDetail, 1, 1);
    layout->addLayout(picks);

    layout->addWidget(new QLabel(texts_.preview, this));
    preview_ = new QTableWidget(this);
    preview_->setObjectName(QStringLiteral("makerPreview"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->verticalHeader()->setDefaultSectionSize(preview_->fontMetrics().height() + 6);
    layout->addWidget(preview_, 2);

    auto *bottom = new QHBoxLayout;
    cancelPick_ = Button(this, "makerCancelPick", texts_.cancelPick);
    QPushButton *save = Button(this, "makerSave", texts_.save);
    QPushButton *close = Button(this, "makerClose", texts_.close);
    save->setDefault(true);
    bottom->addWidget(cancelPick_);
    bottom->addStretch(1);
    bottom->addWidget(save);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) { maker_.setName(text); });
    connect(columns_, &QListWidget::itemChanged, this, &MakerPanel::columnEdited);
    connect(remove, &QPushButton::clicked, this, [this] { maker_.remove(selectedColumn()); });
    connect(left, &QPushButton::clicked, this, [this] {
        const int k = selectedColumn();
        maker_.move(k, -1);
        columns_->setCurrentRow(std::max(0, k - 1));
    });
    connect(right, &QPushButton::clicked, this, [this] {
        const int k = selectedColumn();
        maker_.move(k, +1);
        columns_->setCurrentRow(std::min(columns_->count() - 1, k + 1));
    });
    connect(addColumn, &QPushButton::clicked, &maker_, &TemplateMaker::pickPart);
    connect(pickNext, &QPushButton::clicked, &maker_, &TemplateMaker::pickNext);
    connect(pickDetailLink, &QPushButton::clicked, &maker_, &TemplateMaker::pickDetailLink);
    connect(addDetail, &QPushButton::clicked, &maker_, &TemplateMaker::pickDetailPart);
    connect(cancelPick_, &QPushButton::clicked, &maker_, &TemplateMaker::cancelPick);
    connect(save, &QPushButton::clicked, this, [this] { maker_.save(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(&maker_, &TemplateMaker::changed, this, &MakerPanel::refresh);
    resize(520, 640);
}

int MakerPanel::selectedColumn() const { return columns_->currentRow(); }

void MakerPanel::columnEdited(QListWidgetItem *item)
{
    if (refreshing_ || !item)
        return;
    const int k = columns_->row(item);
    if (k < 0 || k >= maker_.draft().columnCount())
        return;
    const filetemplate::ColumnSettings c = maker_.draft().settings().columns.at(std::size_t(k));
    const bool key = item->checkState() == Qt::Checked;
    const QString caption = item->text();
    if (key != c.key)
        maker_.setKey(k, key);
    if (caption != c.caption)
        maker_.rename(k, caption);
    refresh();
}

void MakerPanel::refresh()
{
    refreshing_ = true;
    const filetemplate::TemplateSettings &settings = maker_.draft().settings();
    if (!name_->hasFocus())
        name_->setText(settings.name);
    message_->setText(maker_.message());
    // Items are changed in place: this may run while one of them is being
    // edited, which must not delete it.
    const int current = columns_->currentRow();
    while (columns_->count() > int(settings.columns.size()))
        delete columns_->takeItem(columns_->count() - 1);
    QStringList captions;
    for (std::size_t k = 0; k < settings.columns.size(); ++k) {
        const filetemplate::ColumnSettings &c = settings.columns[k];
        QListWidgetItem *item = columns_->item(int(k));
        if (!item) {
            item = new QListWidgetItem(columns_);
            item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            item->setToolTip(texts_.key);
        }
        item->setText(c.caption);
        item->setCheckState(c.key ? Qt::Checked : Qt::Unchecked);
        captions << (c.key ? texts_.keyMark.arg(c.caption) : c.caption);
    }
    if (current >= 0 && current < columns_->count())
        columns_->setCurrentRow(current);
    const std::vector<QStringList> &rows = maker_.previewRows();
    preview_->clear();
    preview_->setColumnCount(int(captions.size()));
    preview_->setHorizontalHeaderLabels(captions);
    preview_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int k = 0; k < int(captions.size()); ++k)
            preview_->setItem(r, k, new QTableWidgetItem(rows[std::size_t(r)].value(k)));
    preview_->resizeColumnsToContents();
    for (int k = 0; k < preview_->columnCount(); ++k)
        preview_->setColumnWidth(k, std::min(preview_->columnWidth(k), 220));
    cancelPick_->setEnabled(maker_.waitingFor() != PagePicker::Mode::None);
    refreshing_ = false;
}

void MakerPanel::closeEvent(QCloseEvent *event)
{
    maker_.end();
    QWidget::closeEvent(event);
}

} // namespace maker
