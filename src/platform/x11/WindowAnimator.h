#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QVariantAnimation;

namespace quorvane {

class Scheduler;

// Fades of window alpha. One animation per key (a window): starting another
// stops the running one and drops its completion, so a late completion of an
// older fade can never undo a newer one.
class WindowAnimator {
public:
    enum class Curve { EaseIn, EaseOut, EaseInOut };
    using Apply = std::function<void(double value)>;
    using Done = std::function<void()>;

    virtual ~WindowAnimator() = default;

    // Moves from `from` to `to` over `seconds`, calling apply for each step
    // and with `to` at the end, then done.
    virtual void animate(const void* key, double from, double to, double seconds, Curve curve, Apply apply,
                         Done done) = 0;
    // Stops the key's animation where it is; its completion does not run.
    virtual void stop(const void* key) = 0;
    virtual bool isAnimating(const void* key) const = 0;
};

// On Qt's animation timer, with the cubic curves of the desktop's ease-in
// (0.42, 0, 1, 1) and ease-out (0, 0, 0.58, 1).
class QtWindowAnimator final : public QObject, public WindowAnimator {
    Q_OBJECT
public:
    explicit QtWindowAnimator(QObject* parent = nullptr);
    ~QtWindowAnimator() override;

    void animate(const void* key, double from, double to, double seconds, Curve curve, Apply apply,
                 Done done) override;
    void stop(const void* key) override;
    bool isAnimating(const void* key) const override;

private:
    std::map<const void*, QVariantAnimation*> m_running;
};

} // namespace quorvane
