/*
 * Provides a plain list of the sidebar's cards, kept in step with the board in both directions. A
 * board change runs sync(), which rebuilds the rows if needed and then takes over the board's
 * selection; a row change by the user writes the selection back. Signals are blocked while sync()
 * alters the list, which keeps the two directions from feeding each other.
 */
#include "app/SidebarGrid.h"

#include "models/CardType.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QListWidget>

namespace quorvane {

// The result shares the card objects with the input, and the pointers must not be null.
std::vector<std::shared_ptr<QorCard>> sidebarCardList(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    std::vector<std::shared_ptr<QorCard>> out;
    out.reserve(cards.size());
    for (const auto& card : cards) {
        const CardType type = card->type();
        if (type == CardType::image || type == CardType::video || type == CardType::text || type == CardType::palette)
            out.push_back(card);
    }
    return out;
}

namespace {

class StandInGrid final : public QListWidget {
public:
    StandInGrid(SidebarGridInputs inputs, QWidget* parent) : QListWidget(parent), m_inputs(std::move(inputs))
    {
        setObjectName(QStringLiteral("StandInSidebarGrid"));
        setFrameShape(QFrame::NoFrame);
        // The root view's panel background shows through.
        setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
        setUniformItemSizes(true);
        connect(m_inputs.board, &QuorvaneViewModel::changed, this, &StandInGrid::sync);
        // Row -1 means no current row and leaves the board's selection alone.
        connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0 && size_t(row) < m_cards.size())
                m_inputs.board->setSelectedCardID(m_cards[size_t(row)]->id());
        });
        connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            const int row = this->row(item);
            if (row >= 0 && size_t(row) < m_cards.size() && m_inputs.onSelect)
                m_inputs.onSelect(m_cards[size_t(row)]);
        });
        sync();
    }

private:
    void sync()
    {
        auto cards = sidebarCardList(m_inputs.board->sidebarCards());
        // Cards are shared objects, so a rename shows through the old pointer too and comparing
        // pointers would miss it. Comparing with the name stored at the last rebuild catches it: a
        // card listed as "a" and now called "b" forces a rebuild.
        const bool same = cards.size() == m_cards.size()
            && std::equal(cards.begin(), cards.end(), m_cards.begin(), [this](const auto& a, const auto& b) {
                   return a == b && m_names.value(a->id()) == a->name();
               });
        if (!same) {
            // Clearing and refilling move the current row, which would otherwise write a selection
            // to the board while m_cards still holds the old cards.
            QSignalBlocker block(this);
            clear();
            m_names.clear();
            for (const auto& card : cards) {
                addItem(QStringLiteral("%1  ·  %2").arg(card->name(), toString(card->type())));
                m_names.insert(card->id(), card->name());
            }
            m_cards = std::move(cards);
        }
        const auto selected = m_inputs.board->selectedCardID();
        for (size_t i = 0; i < m_cards.size(); ++i)
            if (selected && m_cards[i]->id() == *selected && currentRow() != int(i)) {
                // The board already has this selection, so it must not be sent back.
                QSignalBlocker block(this);
                setCurrentRow(int(i));
            }
    }

    SidebarGridInputs m_inputs;
    // Index i here is list row i; the row handlers rely on that.
    std::vector<std::shared_ptr<QorCard>> m_cards;
    QHash<QUuid, QString> m_names;
};

} // namespace

QWidget* makeStandInSidebarGrid(const SidebarGridInputs& inputs, QWidget* parent)
{
    return new StandInGrid(inputs, parent);
}

} // namespace quorvane
