#pragma once

// Errors of the document engine and the renderer. The message names the file or the program concerned and,
// for a program that failed, carries its error output.

#include "platform/base/exceptions.h"

class EOfficeError : public Exception
{
public:
    using Exception::Exception;
};

// A program the request needs (the office suite, the print spooler) is not installed; the message says which
// package to install. Documents are still made without it.
class EOfficeUnavailable : public EOfficeError
{
public:
    using EOfficeError::EOfficeError;
};
