#include "app/object_forms_list.h"
#include "passport/main/startup.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/norms/scores_calc.h"

int main(int argc, char **argv)
{
    RegisterVelmarodObjectForms();
    const int result = RunVelmarod(argc, argv);
    // The normative tables live from their first use to the end of the run.
    ReleaseCalculatorScore();
    ReleaseReqGabaritTables();
    ReleaseSafeSpeedTables();
    return result;
}
