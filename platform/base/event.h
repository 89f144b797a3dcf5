#pragma once

// The event members of datasets, fields, grids and controls: one handler each,
// called by the object that holds the event. Qt Core only, so every layer can
// hold one.
//
// A handler that captures anything is set with the QObject whose lifetime
// bounds what it captures (usually the `this` it calls):
//     dataSet->AfterPost.Set(this, &TFormX::AfterPostHandler);
//     grid->OnDblClick.Set(this, [this](TDBGridEh *) { OpenRecord(); });
// The event drops the handler when the owner emits destroyed() (before the
// owner's children are deleted, even for a widget), when the event is set
// anew or cleared, and disconnects from the owner when the event itself is
// destroyed. Plain assignment takes only a handler that captures nothing (a
// function or a captureless lambda) or nullptr, so a bare `[this]` does not
// compile. The owner's own destructor bodies run before destroyed(): an owner
// whose destructor can raise the event clears it first.
// A handler may clear or replace its event, or destroy its owner, while it
// runs: its own copy lives until it returns. Not copyable: the owner's
// connection refers to this event. Threading: the owner, the object holding
// the event and its callers share one thread.

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template<typename Signature>
class TEvent;

template<typename R, typename... Args>
class TEvent<R(Args...)>
{
public:
    using THandler = std::function<R(Args...)>;

    TEvent() = default;
    ~TEvent() { Clear(); }
    TEvent(const TEvent &) = delete;
    TEvent &operator=(const TEvent &) = delete;

    // A handler that captures nothing; nullptr clears.
    TEvent &operator=(R (*function)(Args...))
    {
        Clear();
        if (function)
            m_handler = std::make_shared<const THandler>(function);
        return *this;
    }
    TEvent &operator=(std::nullptr_t)
    {
        Clear();
        return *this;
    }

    // The handler, kept while `owner` lives; without an owner it is not kept.
    template<typename F>
    void Set(QObject *owner, F &&handler)
    {
        Clear();
        auto kept = std::make_shared<const THandler>(std::forward<F>(handler));
        if (!owner || !*kept)
            return;
        m_handler = std::move(kept);
        m_owner = owner;
        m_ownerGone = QObject::connect(owner, &QObject::destroyed, [this] { Drop(); });
    }

    // A member function of the owner.
    template<typename Owner, typename Class, typename Result, typename... Params>
    void Set(Owner *owner, Result (Class::*method)(Params...))
    {
        static_assert(std::is_base_of_v<QObject, Owner> && std::is_base_of_v<Class, Owner>,
                      "the owner of a handler is a QObject with that member");
        Set(static_cast<QObject *>(owner),
            [owner, method](Args... args) -> R { return (owner->*method)(std::forward<Args>(args)...); });
    }

    void Clear()
    {
        if (m_ownerGone)
            QObject::disconnect(m_ownerGone);
        Drop();
    }

    explicit operator bool() const noexcept { return bool(m_handler); }
    // The owner given with Set; null for a plain handler or none.
    QObject *Owner() const noexcept { return m_owner; }

    // Calls the handler; without one does nothing (a default result).
    R operator()(Args... args) const
    {
        // Held for the call: the handler may clear this event.
        const std::shared_ptr<const THandler> handler = m_handler;
        if (!handler) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R();
        }
        return (*handler)(std::forward<Args>(args)...);
    }

private:
    void Drop() noexcept
    {
        m_ownerGone = QMetaObject::Connection();
        m_owner = nullptr;
        m_handler.reset();
    }

    std::shared_ptr<const THandler> m_handler;
    QObject *m_owner = nullptr;
    QMetaObject::Connection m_ownerGone;
};
