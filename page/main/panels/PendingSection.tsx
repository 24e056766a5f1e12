import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { PendingRequest } from "../../shared";
import { PendingRequestRow } from "./PendingRequestRow";
import { SectionToggle } from "./SectionToggle";

export interface PendingSectionProps {
  pending: PendingRequest[];
  onAccept?: (userId: number) => void;
  onDecline?: (userId: number) => void;
}

/** The buddy list's collapsible section of buddy requests in both directions. */
export function PendingSection({ pending, onAccept, onDecline }: PendingSectionProps) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(true);
  return (
    <section>
      <SectionToggle
        text={t("pending.title")}
        count={pending.length}
        expanded={expanded}
        onToggle={() => setExpanded((value) => !value)}
        what="pending requests"
        textStyle={{ fontWeight: 700, fontSize: 13 }}
      />
      {expanded &&
        pending.map((request) => (
          <PendingRequestRow key={request.userId} request={request} onAccept={onAccept} onDecline={onDecline} nameWeight={700} />
        ))}
    </section>
  );
}
