const STEPS = ["Аккаунт", "Telegram", "Вход"];

export function AccessSteps({ step }: { step: 0 | 1 | 2 }) {
  return (
    <ol className="access-steps" aria-label="Этапы доступа">
      {STEPS.map((label, index) => (
        <li
          key={label}
          className={index < step ? "access-step done" : "access-step"}
          aria-current={index === step ? "step" : undefined}
        >
          {label}
        </li>
      ))}
    </ol>
  );
}
