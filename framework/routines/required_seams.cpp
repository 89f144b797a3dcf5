/*
 * Collects declared seams as pairs of name and check function, and lists the names whose check
 * returns false.
 */
#include "framework/routines/required_seams.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<const char *, TRequiredSeam::TIsSet>> &Seams()
{
    // Created on first use, so static TRequiredSeam objects in other source files can register in
    // whatever order they are constructed.
    static std::vector<std::pair<const char *, TRequiredSeam::TIsSet>> seams;
    return seams;
}

} // namespace

TRequiredSeam::TRequiredSeam(const char *name, TIsSet isSet)
{
    Seams().emplace_back(name, isSet);
}

QStringList MissingRequiredSeams()
{
    QStringList missing;
    for (const auto &[name, isSet] : Seams())
        if (!isSet())
            missing.append(QString::fromLatin1(name));
    return missing;
}
