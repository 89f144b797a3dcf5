#pragma once

// The groups of field types that the field conversions and the record search treat alike.

#include "platform/db/dataset.h"

inline bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo;
}

inline bool IsIntType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

inline bool IsFloatType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

inline bool IsDateType(TFieldType type)
{
    return type == ftDate || type == ftDateTime || type == ftTime;
}
