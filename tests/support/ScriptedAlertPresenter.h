#pragma once

#include "viewmodels/folders/AlertPresenter.h"

#include <deque>
#include <vector>

namespace quorvane {

// Test presenter: answers alerts from a queue of prepared responses (a
// dismissal when the queue is empty) and records every alert it was shown.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    struct Shown {
        AlertDescription alert;
        AlertPlacement placement;
    };

    void enqueue(AlertResponse response) { m_answers.push_back(std::move(response)); }

    // Convenience: press the button at this index, with these check box states
    // and field text.
    void enqueueButton(int index, std::vector<bool> checkBoxes = {}, QString text = {})
    {
        enqueue(AlertResponse{index, std::move(checkBoxes), std::move(text)});
    }

    // Runs while the next alert is on screen, before it is answered (to test
    // re-entry).
    void setWhileShown(std::function<void(const AlertDescription&)> action)
    {
        m_whileShown = std::move(action);
    }

    AlertResponse runModal(const AlertDescription& alert, const AlertPlacement& placement,
                           const std::function<void()>& onDisplay) override
    {
        m_shown.push_back({alert, placement});
        if (onDisplay)
            onDisplay();
        if (auto action = std::exchange(m_whileShown, {}))
            action(alert);
        if (m_answers.empty())
            return AlertResponse{};
        AlertResponse answer = std::move(m_answers.front());
        m_answers.pop_front();
        if (answer.text.isNull() && alert.textField)
            answer.text = *alert.textField;
        return answer;
    }

    const std::vector<Shown>& shown() const { return m_shown; }
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }

private:
    std::deque<AlertResponse> m_answers;
    std::vector<Shown> m_shown;
    std::function<void(const AlertDescription&)> m_whileShown;
};

} // namespace quorvane
