#pragma once

namespace ptest {

// The running test draws texts cut short on purpose (a box too small is what it checks): the
// record of cut texts, which otherwise fails every test that drew one, leaves it alone.
void allowCutText();
bool cutTextAllowed();
// Forgets that, for the next test.
void resetCutTextAllowance();

} // namespace ptest
