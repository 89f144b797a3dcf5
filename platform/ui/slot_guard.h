#pragma once

// Exceptions must never cross into Qt. Every slot or event handler body that
// can throw runs inside Guard(), which hands the exception to the
// application-wide handler; TApplication::notify catches what still escapes.

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// The application-wide handler, replaceable (tests install their own). Without
// one, DefaultExceptionHandler applies (silent abort: nothing; anything else: an
// error box with the message under the application title).
using TExceptionHandler = std::function<void(QObject *sender, const std::exception &e)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
void DefaultExceptionHandler(QObject *sender, const std::exception &e);

// Hands the exception being handled (call only inside a catch block) to the handler.
void HandleCurrentException(QObject *sender) noexcept;

template<class F>
requires(!std::is_member_function_pointer_v<std::decay_t<F>>) void Guard(QObject *sender, F &&body) noexcept
{
    try {
        body();
    } catch (...) {
        HandleCurrentException(sender);
    }
}

// Runs a member of receiver (with the given arguments) inside the guard: Guard(this, &T::Handler).
template<class T, class M, class... A>
requires std::is_member_function_pointer_v<M>
void Guard(T *receiver, M member, A &&...args) noexcept
{
    try {
        std::invoke(member, receiver, std::forward<A>(args)...);
    } catch (...) {
        HandleCurrentException(receiver);
    }
}

namespace SlotGuardDetail {

// A member handler bound to its receiver; callable only with arguments the member takes.
template<class R, class M>
struct TMemberCall
{
    R *receiver;
    M member;
    template<class... A>
    auto operator()(A &&...args) const -> decltype(std::invoke(member, receiver, std::forward<A>(args)...))
    {
        return std::invoke(member, receiver, std::forward<A>(args)...);
    }
};

template<class F, class Tuple, std::size_t... I>
constexpr bool InvocableWith(std::index_sequence<I...>)
{
    return std::is_invocable_v<F &, std::tuple_element_t<I, Tuple>...>;
}

// The most leading signal arguments the handler takes, as Qt drops the rest for a slot.
template<class F, class Tuple, std::size_t N = std::tuple_size_v<Tuple>>
constexpr std::size_t AcceptedCount()
{
    if constexpr (InvocableWith<F, Tuple>(std::make_index_sequence<N>{}))
        return N;
    else {
        static_assert(N > 0, "the handler takes none of the signal's arguments");
        return AcceptedCount<F, Tuple, N - 1>();
    }
}

template<class F, class... A>
void CallWithLeading(F &handler, A &&...args)
{
    using TArgs = std::tuple<A &&...>;
    TArgs all(std::forward<A>(args)...);
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        std::invoke(handler, std::get<I>(std::move(all))...);
    }
    (std::make_index_sequence<AcceptedCount<F, TArgs>()>{});
}

template<class Receiver, class Handler>
auto MakeCall(Receiver *receiver, Handler &&handler)
{
    if constexpr (std::is_member_function_pointer_v<std::decay_t<Handler>>)
        return TMemberCall<Receiver, std::decay_t<Handler>>{receiver, handler};
    else
        return std::decay_t<Handler>(std::forward<Handler>(handler));
}

} // namespace SlotGuardDetail

// Connects signal to a handler of receiver that runs inside the slot guard. The receiver is the
// context object, so the connection ends with it. The handler is a member (&T::Handler) or a
// functor; like a slot it takes the leading signal arguments it wants and the rest are dropped.
template<class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection ConnectGuarded(const Sender *sender, Signal signal, Receiver *receiver, Handler &&handler,
                                       Qt::ConnectionType type = Qt::AutoConnection)
{
    auto call = SlotGuardDetail::MakeCall(receiver, std::forward<Handler>(handler));
    return QObject::connect(
        sender, signal, receiver,
        [receiver, call = std::move(call)](auto &&...args) mutable {
            Guard(receiver, [&] { SlotGuardDetail::CallWithLeading(call, std::forward<decltype(args)>(args)...); });
        },
        type);
}
