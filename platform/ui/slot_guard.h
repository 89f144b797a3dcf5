#pragma once

// Exceptions must never cross into Qt. Every slot or event handler body that
// can throw runs inside Guard(), which hands the exception to the
// application-wide handler; TApplication::notify catches what still escapes.

#include <QString>
#include <exception>
#include <functional>

class QObject;

// The application-wide handler, replaceable (tests install their own). Without
// one, DefaultExceptionHandler applies (silent abort: nothing; anything else: an
// error box with the message under the application title).
using TExceptionHandler = std::function<void(QObject *sender, const std::exception &e)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
void DefaultExceptionHandler(QObject *sender, const std::exception &e);

// Hands the exception being handled (call only inside a catch block) to the handler.
void HandleCurrentException(QObject *sender) noexcept;

template<class F>
void Guard(QObject *sender, F &&body) noexcept
{
    try {
        body();
    } catch (...) {
        HandleCurrentException(sender);
    }
}
