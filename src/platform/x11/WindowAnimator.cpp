/*
 * Runs keyed fades on QVariantAnimation objects. The map holds the running ones, and an entry
 * leaves it either when its fade finishes or through stop().
 */
#include "platform/x11/WindowAnimator.h"

#include <QEasingCurve>
#include <QPointF>
#include <QVariantAnimation>

namespace quorvane {

namespace {

QEasingCurve easingFor(WindowAnimator::Curve curve)
{
    QEasingCurve easing(QEasingCurve::BezierSpline);
    switch (curve) {
    case WindowAnimator::Curve::EaseIn:
        easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        break;
    case WindowAnimator::Curve::EaseOut:
        easing.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        break;
    case WindowAnimator::Curve::EaseInOut:
        easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        break;
    }
    return easing;
}

} // namespace

QtWindowAnimator::QtWindowAnimator(QObject* parent) : QObject(parent) {}

QtWindowAnimator::~QtWindowAnimator()
{
    // Handlers are cut first, so destruction calls neither apply nor done.
    for (auto& [key, animation] : m_running) {
        animation->disconnect();
        animation->stop();
        delete animation;
    }
}

void QtWindowAnimator::animate(const void* key, double from, double to, double seconds, Curve curve, Apply apply,
                               Done done)
{
    // Comes before the zero-length case too, so an immediate change also cancels a running fade.
    stop(key);
    if (seconds <= 0) {
        apply(to);
        if (done)
            done();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(seconds * 1000));
    animation->setEasingCurve(easingFor(curve));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant& value) { apply(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, key, animation, apply, to, done] {
        // The entry goes before done runs, so done may start a new fade for the same key. The
        // animation is still emitting here, hence deleteLater.
        m_running.erase(key);
        animation->deleteLater();
        apply(to);
        if (done)
            done();
    });
    // Stored before start(): a duration cut to 0 ms, such as 0.0004 s, finishes inside that call
    // and must find its entry to erase.
    m_running[key] = animation;
    animation->start();
}

void QtWindowAnimator::stop(const void* key)
{
    auto it = m_running.find(key);
    if (it == m_running.end())
        return;
    QVariantAnimation* animation = it->second;
    m_running.erase(it);
    animation->disconnect();
    animation->stop();
    // Deferred, since apply may call stop() from within the animation's own signal.
    animation->deleteLater();
}

bool QtWindowAnimator::isAnimating(const void* key) const
{
    return m_running.count(key) > 0;
}

} // namespace quorvane
