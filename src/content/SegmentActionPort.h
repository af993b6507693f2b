#pragma once

#include "model/InstalledPort.h"

#include <memory>

class Segment;
class URLBox;

// What runs when a link, address or number in a drawn text is tapped: opening the URL, the sheet
// of a web link, the location screen. The screens and the application own those, so they
// implement this and install it at start-up; without one a tap opens nothing.
class SegmentActionPort : public InstalledPort<SegmentActionPort> {
public:
    virtual ~SegmentActionPort();

    // The box is the tapped touch box: its view and rectangle anchor a sheet.
    virtual void performAction(const std::shared_ptr<Segment>& segment, const URLBox& box) = 0;
};
