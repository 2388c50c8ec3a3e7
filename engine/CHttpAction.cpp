#include "CHttpAction.h"

void CHttpAction::Clean()
{
    Url.clear();
    Method.clear();
    Data.clear();
    Delay = 0;
}
