#include "app/object_forms_list.h"
#include "framework/routines/required_seams.h"
#include "passport/main/startup.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/norms/scores_calc.h"

#include <cstdio>

int main(int argc, char **argv)
{
    RegisterVelmarodObjectForms();
    // A seam left empty is a fault of this build, not of the user's data: no window opens.
    if (const QStringList missing = MissingRequiredSeams(); !missing.isEmpty()) {
        std::fprintf(stderr, "Velmarod собран без: %s.\n", qPrintable(missing.join(QStringLiteral(", "))));
        return 70;
    }
    const int result = RunVelmarod(argc, argv);
    // The normative tables live from their first use to the end of the run.
    ReleaseCalculatorScore();
    ReleaseReqGabaritTables();
    ReleaseSafeSpeedTables();
    return result;
}
